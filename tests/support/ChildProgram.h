#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace korvane::test
{
/**
    A program started the way a user or a service manager starts it: with environment variables of its own, its
    standard output and error in files, stopped with a signal. Its standard input stays open (and empty) while this
    object lives, as a terminal's would. The destructor kills a program still running.
*/
class ChildProgram
{
public:
    ChildProgram (const juce::StringArray& command,
                  const std::map<std::string, std::string>& environment,
                  const juce::File& outputFolder);
    ~ChildProgram();

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    bool hasStarted() const noexcept { return pid > 0; }
    bool isRunning();

    /** Its exit status once it has ended within the time (128 + N when signal N ended it), else nothing. */
    std::optional<int> waitForExit (int timeoutMs);

    /** Sends the signal, then waits as waitForExit does. */
    std::optional<int> stop (int signal, int timeoutMs);

    /** Waits until its standard output or error holds the text; false when it has not within the time. */
    bool waitForText (const juce::String& text, int timeoutMs);

    juce::String getOutput() const { return outputFile.loadFileAsString(); }
    juce::String getErrors() const { return errorFile.loadFileAsString(); }

private:
    juce::File outputFile, errorFile;
    pid_t pid = -1;
    int inputDescriptor = -1;
    std::optional<int> exitStatus;
};
} // namespace korvane::test
