# Sources of the editor and its views, relative to source/.
set(TARN_EDITOR_SOURCES
    editor/AboutView.cpp
    editor/BackgroundImageView.cpp
    editor/ControlView.cpp
    editor/CustomizableMouseListener.cpp
    editor/DraggableLabelView.cpp
    editor/LayoutList.cpp
    editor/LevelMeterView.cpp
    editor/MessageThreadNotifier.cpp
    editor/ModalView.cpp
    editor/PluginEditor.cpp
    editor/SharedApplicationState.cpp
    editor/SpeakerLayoutView.cpp
    editor/SpeakerUI.cpp
    editor/TarnAlertWindow.cpp
    editor/TarnLookAndFeel.cpp
    editor/TarnSlider.cpp)
