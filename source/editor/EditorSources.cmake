# Sources of the editor and its views, relative to source/.
set(TARN_EDITOR_SOURCES
    editor/TarnAlertWindow.cpp
    editor/TarnLookAndFeel.cpp)
