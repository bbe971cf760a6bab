// The standalone monitor's audio host in this process, against a JACK server of the test's own: what the Options
// menu does with the processor's state, and what happens when the server goes away under it.

#include "formats/JackFixture.h"
#include "support/MessageLoop.h"

#include "core/ApvtsManager.h"
#include "core/PluginProcessor.h"
#include "services/ListenerResponseService.h"
#include "services/ParameterIds.h"
#include "standalone/MonitorAudioHost.h"

#include <csignal>

namespace korvane::test
{
namespace
{
class MonitorAudioHostTest : public JackFixture
{
protected:
    juce::PropertySet settings;
    AudioPluginAudioProcessor* processor = nullptr;

    std::unique_ptr<MonitorAudioHost> makeHost()
    {
        auto owned =
            std::make_unique<AudioPluginAudioProcessor> (Edition::full(), juce::AudioChannelSet::discreteChannels (24));
        processor = owned.get();
        return std::make_unique<MonitorAudioHost> (std::move (owned), settings, "Tarn Processor");
    }

    juce::AudioParameterChoice& layoutChoice() const
    {
        return *dynamic_cast<juce::AudioParameterChoice*> (
            processor->getApvtsManager().getValueTreeState().getParameter (ParameterIds::channelConfig));
    }
};
} // namespace

TEST_F (MonitorAudioHostTest, SavesLoadsAndResetsTheStateAndKeepsItWhenAFileCannotBeRead)
{
    auto host = makeHost();
    auto& choice = layoutChoice();
    const auto layout714 = choice.choices.indexOf (juce::CharPointer_UTF8 ("7.1.4ch (Tp 30\xc2\xb0)"));
    ASSERT_GT (layout714, 0);
    choice = layout714;

    const auto file = folder.getChildFile ("state.tarnstate");
    ASSERT_TRUE (host->saveStateTo (file));

    host->resetToDefaultState();
    EXPECT_EQ (choice.getIndex(), 0) << "the default layout, Stereo";

    EXPECT_TRUE (host->loadStateFrom (file));
    EXPECT_EQ (choice.getIndex(), layout714);

    // A missing or empty file is refused; one that is no state changes nothing.
    const auto empty = folder.getChildFile ("empty.tarnstate");
    ASSERT_TRUE (empty.replaceWithText ({}));
    const auto garbage = folder.getChildFile ("garbage.tarnstate");
    ASSERT_TRUE (garbage.replaceWithText ("not a state"));
    host->resetToDefaultState();
    EXPECT_FALSE (host->loadStateFrom (folder.getChildFile ("missing.tarnstate")));
    EXPECT_FALSE (host->loadStateFrom (empty));
    host->loadStateFrom (garbage);
    EXPECT_EQ (choice.getIndex(), 0);

    EXPECT_FALSE (host->saveStateTo (folder.getChildFile ("no such folder/state.tarnstate")));
}

TEST_F (MonitorAudioHostTest, KeepsTheListenersHeadphoneEqInTheSavedState)
{
    auto host = makeHost();
    auto& listener = *processor->getListenerResponses();
    const auto eq = folder.getChildFile ("headphones.txt");
    ASSERT_TRUE (eq.replaceWithText ("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n"));
    const auto idle = [&] { return ! listener.getStatus().isWorking; };

    listener.loadEqFile (eq);
    ASSERT_TRUE (MessageLoop::runUntil (idle, 20000));
    listener.setEqBypassed (true);
    ASSERT_TRUE (MessageLoop::runUntil (idle, 20000));
    const auto file = folder.getChildFile ("state.tarnstate");
    ASSERT_TRUE (host->saveStateTo (file));

    host->resetToDefaultState();
    ASSERT_TRUE (MessageLoop::runUntil (idle, 20000));
    EXPECT_TRUE (listener.getSelection().eq.isEmpty()) << "the default state has no EQ";

    EXPECT_TRUE (host->loadStateFrom (file));
    ASSERT_TRUE (MessageLoop::runUntil (idle, 20000));
    EXPECT_EQ (listener.getSelection().eq.path, eq.getFullPathName());
    EXPECT_TRUE (listener.getSelection().eqBypassed);
    EXPECT_EQ (listener.getStatus().messageKind, ListenerResponseService::MessageKind::none);
}

TEST_F (MonitorAudioHostTest, LetsGoOfTheJackDeviceWhenTheServerGoesAway)
{
    auto jack = startJackServer (2);
    ASSERT_NE (connectToServer(), nullptr) << "jackd did not start: " << jack->getErrors();

    auto host = makeHost();
    host->start();
    host->preferJackWhenRunning();
    auto& devices = host->getDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (devices.getCurrentAudioDevice()->getTypeName(), "JACK");

    ASSERT_TRUE (jack->stop (SIGTERM, 10000).has_value()) << "jackd did not stop";

    EXPECT_TRUE (MessageLoop::runUntil (
        [&]
        {
            auto* device = devices.getCurrentAudioDevice();
            return device == nullptr || device->getTypeName() != "JACK";
        },
        10000))
        << "still on the JACK device of a server that has gone";
}
} // namespace korvane::test
