#include "support/ChildProgram.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane::test
{
namespace
{
int openForOutput (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}
} // namespace

ChildProgram::ChildProgram (const juce::StringArray& command,
                            const std::map<std::string, std::string>& environment,
                            const juce::File& outputFolder)
{
    const auto name = command[0].fromLastOccurrenceOf ("/", false, false).replaceCharacter (' ', '-');
    outputFile = outputFolder.getNonexistentChildFile (name + "-stdout", ".txt");
    outputFile.create();
    errorFile = outputFolder.getNonexistentChildFile (name + "-stderr", ".txt");
    errorFile.create();

    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // The environment is built before forking: between fork and exec only async-signal-safe calls are made.
    std::vector<std::string> variables;
    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);
        if (environment.count (entry.substr (0, entry.find ('='))) == 0)
            variables.push_back (entry);
    }
    for (const auto& [key, value] : environment)
        variables.push_back (key + "=" + value);

    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    const auto outputDescriptor = openForOutput (outputFile);
    const auto errorDescriptor = openForOutput (errorFile);
    int input[2] = { -1, -1 };
    if (::pipe2 (input, O_CLOEXEC) != 0)
        return;

    pid = ::fork();

    if (pid == 0)
    {
        ::dup2 (input[0], STDIN_FILENO);
        ::dup2 (outputDescriptor, STDOUT_FILENO);
        ::dup2 (errorDescriptor, STDERR_FILENO);
        ::execvpe (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (input[0]);
    inputDescriptor = input[1];
    ::close (outputDescriptor);
    ::close (errorDescriptor);
}

ChildProgram::~ChildProgram()
{
    // Asked to quit first: a JACK server killed outright leaves its registration behind.
    if (isRunning() && ! stop (SIGTERM, 5000).has_value())
        stop (SIGKILL, 5000);

    if (inputDescriptor >= 0)
        ::close (inputDescriptor);
}

bool ChildProgram::isRunning()
{
    return hasStarted() && ! waitForExit (0).has_value();
}

std::optional<int> ChildProgram::waitForExit (int timeoutMs)
{
    if (exitStatus.has_value() || ! hasStarted())
        return exitStatus;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitStatus;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            return std::nullopt;

        juce::Thread::sleep (20);
    }
}

std::optional<int> ChildProgram::stop (int signal, int timeoutMs)
{
    if (isRunning())
        ::kill (pid, signal);

    return waitForExit (timeoutMs);
}

bool ChildProgram::waitForText (const juce::String& text, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! getOutput().contains (text) && ! getErrors().contains (text))
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}
} // namespace korvane::test
