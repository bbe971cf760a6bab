#include "Vst3DirectHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace korvane::test
{
namespace
{
using namespace Steinberg;

// The interface identifiers, spelt out here: the SDK's own definitions live in its sources, which a host that
// uses only the headers does not compile.
const TUID fUnknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
const TUID pluginFactoryIid = INLINE_UID (0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
const TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
const TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
const TUID editControllerIid = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
const TUID connectionPointIid = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
const TUID hostApplicationIid = INLINE_UID (0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
const TUID parameterChangesIid = INLINE_UID (0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
const TUID paramValueQueueIid = INLINE_UID (0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

bool sameIid (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (iid, &result) == kResultOk ? static_cast<Interface*> (result)
                                                                                   : nullptr;
}

/** VST3's UTF-16 strings as UTF-8 (the plug-in's names need no surrogate pairs). */
std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    for (; *text != 0; ++text)
    {
        const auto c = (unsigned) (char16_t) *text;

        if (c < 0x80)
        {
            result += (char) c;
        }
        else if (c < 0x800)
        {
            result += (char) (0xc0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            result += (char) (0xe0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3f));
            result += (char) (0x80 | (c & 0x3f));
        }
    }

    return result;
}

/** Reference counting for the host's own objects, which live as long as the host keeps them. */
template <typename Interface>
struct HostObject : public Interface
{
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    std::atomic<uint32> references{ 1 };
};

struct HostApplication final : public HostObject<Vst::IHostApplication>
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, fUnknownIid) || sameIid (iid, hostApplicationIid))
        {
            addRef();
            *object = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Tarn direct VST3 test host";
        int i = 0;

        for (; text[i] != 0 && i < 127; ++i)
            name[i] = (Vst::TChar) text[i];

        name[i] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }
};

/** One parameter's changes in one process call: a single point at the block's start. */
struct ValueQueue final : public HostObject<Vst::IParamValueQueue>
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, fUnknownIid) || sameIid (iid, paramValueQueueIid))
        {
            addRef();
            *object = static_cast<Vst::IParamValueQueue*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& valueOut) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = 0;
        valueOut = value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;
};

struct ParameterChanges final : public HostObject<Vst::IParameterChanges>
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, fUnknownIid) || sameIid (iid, parameterChangesIid))
        {
            addRef();
            *object = static_cast<Vst::IParameterChanges*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) numQueues; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && (size_t) index < numQueues ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }

    std::vector<ValueQueue> queues = std::vector<ValueQueue> (16);
    size_t numQueues = 0;
};

/** An output queue the plug-in may write to; this host reads nothing back. */
struct NoChanges final : public HostObject<Vst::IParameterChanges>
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, fUnknownIid) || sameIid (iid, parameterChangesIid))
        {
            addRef();
            *object = static_cast<Vst::IParameterChanges*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return nullptr; }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32& index) override
    {
        index = -1;
        return nullptr;
    }
};
} // namespace

struct Vst3DirectHost::Impl
{
    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*) ();

    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
    HostApplication hostApplication;
    ParameterChanges inputChanges;
    NoChanges outputChanges;
    std::string error;
    bool processing = false;
    int maximumBlockSize = 0;
    double sampleRate = 0.0;
    int numInputs = 2;

    /** The bundle's shared object, loaded and entered once per process and kept (as hosts keep a module while
        any of its instances may come back): its factory.
    */
    static IPluginFactory* loadModule (const std::string& bundlePath, std::string& error)
    {
        static std::map<std::string, IPluginFactory*> factories;
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);

        if (const auto found = factories.find (bundlePath); found != factories.end())
            return found->second;

        const auto name = std::filesystem::path (bundlePath).stem().string();
        const auto binary = std::filesystem::path (bundlePath) / "Contents" / "x86_64-linux" / (name + ".so");
        auto* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
        {
            error = std::string ("dlopen: ") + dlerror();
            return nullptr;
        }

        auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! entry (library))
        {
            error = "no ModuleEntry or GetPluginFactory, or ModuleEntry failed";
            return nullptr;
        }

        return factories[bundlePath] = getFactory();
    }

    bool load (const std::string& bundlePath)
    {
        factory = loadModule (bundlePath, error);

        if (factory == nullptr)
            return error.empty() ? fail ("no factory") : false;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info{};

            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* object = nullptr;

            if (factory->createInstance (info.cid, componentIid, &object) != kResultOk || object == nullptr)
                return fail ("the factory created no component");

            component = static_cast<Vst::IComponent*> (object);
            break;
        }

        if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
            return fail ("no audio effect class, or its component did not initialise");

        processor = query<Vst::IAudioProcessor> (component, audioProcessorIid);

        if (processor == nullptr)
            return fail ("the component is no audio processor");

        TUID controllerClass{};

        if (component->getControllerClassId (controllerClass) == kResultOk)
        {
            void* object = nullptr;

            if (factory->createInstance (controllerClass, editControllerIid, &object) == kResultOk && object != nullptr)
                controller = static_cast<Vst::IEditController*> (object);
        }

        if (controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
            return fail ("no edit controller");

        componentConnection = query<Vst::IConnectionPoint> (component, connectionPointIid);
        controllerConnection = query<Vst::IConnectionPoint> (controller, connectionPointIid);

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        return true;
    }

    bool fail (const std::string& message)
    {
        error = message;
        return false;
    }

    void unload()
    {
        if (processing)
            stop();

        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        for (auto** connection : { &componentConnection, &controllerConnection })
            if (*connection != nullptr)
                std::exchange (*connection, nullptr)->release();

        if (controller != nullptr)
        {
            controller->terminate();
            std::exchange (controller, nullptr)->release();
        }

        if (processor != nullptr)
            std::exchange (processor, nullptr)->release();

        if (component != nullptr)
        {
            component->terminate();
            std::exchange (component, nullptr)->release();
        }

        factory = nullptr;
    }

    void stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
        processing = false;
    }

    /** The parameter with that title, as the controller lists it. */
    bool findParameter (const std::string& title, Vst::ParameterInfo& found) const
    {
        for (int32 i = 0; controller != nullptr && i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};

            if (controller->getParameterInfo (i, info) == kResultOk && toUtf8 (info.title) == title)
            {
                found = info;
                return true;
            }
        }

        return false;
    }
};

Vst3DirectHost::Vst3DirectHost (const std::string& bundlePath)
    : impl (std::make_unique<Impl>())
{
    if (! impl->load (bundlePath))
        impl->unload();
}

Vst3DirectHost::~Vst3DirectHost()
{
    impl->unload();
}

bool Vst3DirectHost::isLoaded() const noexcept
{
    return impl->processor != nullptr;
}

const std::string& Vst3DirectHost::getError() const noexcept
{
    return impl->error;
}

bool Vst3DirectHost::setInputArrangement (Arrangement input)
{
    Vst::SpeakerArrangement inputs[] = { input };
    Vst::SpeakerArrangement outputs[] = { Vst::SpeakerArr::kStereo };

    if (impl->processor->setBusArrangements (inputs, 1, outputs, 1) != kResultTrue)
        return false;

    impl->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    impl->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    impl->numInputs = Vst::SpeakerArr::getChannelCount (input);
    return true;
}

Vst3DirectHost::Arrangement Vst3DirectHost::getInputArrangement() const
{
    Vst::SpeakerArrangement arrangement = 0;
    impl->processor->getBusArrangement (Vst::kInput, 0, arrangement);
    return arrangement;
}

int Vst3DirectHost::getDefaultInputChannels() const
{
    Vst::BusInfo info{};
    return impl->component->getBusInfo (Vst::kAudio, Vst::kInput, 0, info) == kResultOk ? info.channelCount : 0;
}

bool Vst3DirectHost::startProcessing (double sampleRate, int maximumBlockSize)
{
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };

    if (impl->processor->setupProcessing (setup) != kResultOk || impl->component->setActive (true) != kResultOk)
        return false;

    impl->processor->setProcessing (true);
    impl->processing = true;
    impl->maximumBlockSize = maximumBlockSize;
    impl->sampleRate = sampleRate;
    return true;
}

void Vst3DirectHost::stopProcessing()
{
    if (impl->processing)
        impl->stop();
}

double Vst3DirectHost::getParameter (const std::string& title) const
{
    Vst::ParameterInfo info{};
    return impl->findParameter (title, info) ? impl->controller->getParamNormalized (info.id) : -1.0;
}

std::string Vst3DirectHost::getParameterText (const std::string& title) const
{
    Vst::ParameterInfo info{};
    Vst::String128 text{};

    if (! impl->findParameter (title, info)
        || impl->controller->getParamStringByValue (info.id, impl->controller->getParamNormalized (info.id), text)
            != kResultOk)
        return {};

    return toUtf8 (text);
}

double Vst3DirectHost::findChoice (const std::string& title, const std::string& text) const
{
    Vst::ParameterInfo info{};

    if (! impl->findParameter (title, info) || info.stepCount <= 0)
        return -1.0;

    for (int32 step = 0; step <= info.stepCount; ++step)
    {
        const auto value = (double) step / info.stepCount;
        Vst::String128 choice{};

        if (impl->controller->getParamStringByValue (info.id, value, choice) == kResultOk && toUtf8 (choice) == text)
            return value;
    }

    return -1.0;
}

void Vst3DirectHost::setParameter (const std::string& title, double normalisedValue)
{
    Vst::ParameterInfo info{};

    if (! impl->findParameter (title, info) || impl->inputChanges.numQueues >= impl->inputChanges.queues.size())
        return;

    auto& queue = impl->inputChanges.queues[impl->inputChanges.numQueues++];
    queue.id = info.id;
    queue.value = normalisedValue;

    // The controller shows the new value too, as a host's automation lane would.
    impl->controller->setParamNormalized (info.id, normalisedValue);
}

void Vst3DirectHost::process (const std::vector<const float*>& inputs, float* left, float* right, int numSamples)
{
    std::vector<float*> inputPointers;

    for (const auto* input : inputs)
        inputPointers.push_back (const_cast<float*> (input));

    float* outputPointers[] = { left, right };

    Vst::AudioBusBuffers inputBus{};
    inputBus.numChannels = (int32) inputPointers.size();
    inputBus.channelBuffers32 = inputPointers.data();

    Vst::AudioBusBuffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputPointers;

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &impl->inputChanges;
    data.outputParameterChanges = &impl->outputChanges;

    impl->processor->process (data);
    impl->inputChanges.numQueues = 0;
}

std::vector<std::vector<float>> Vst3DirectHost::render (const std::vector<std::vector<float>>& input, int blockSize)
{
    const auto length = input.empty() ? 0 : (int) input.front().size();
    std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) length, 0.0f));
    std::vector<const float*> pointers (input.size());

    for (int start = 0; start < length; start += blockSize)
    {
        const auto numSamples = std::min (blockSize, length - start);

        for (size_t channel = 0; channel < input.size(); ++channel)
            pointers[channel] = input[channel].data() + start;

        process (pointers, output[0].data() + start, output[1].data() + start, numSamples);
    }

    return output;
}

bool Vst3DirectHost::settle (int numChannels, int blockSize, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    // Longer than any response the plug-in renders (170.7 ms), so a probe's whole tail is captured.
    const auto probeLength = (size_t) (impl->sampleRate / 4.0);
    constexpr int requiredEqualProbes = 3;

    // Time for the plug-in's own timers to notice its configuration before the first probe counts.
    std::this_thread::sleep_for (std::chrono::milliseconds (250));

    std::vector<float> previous;
    int equal = 0;

    while (Clock::now() < deadline)
    {
        std::vector<std::vector<float>> probe ((size_t) numChannels, std::vector<float> (probeLength, 0.0f));

        for (auto& channel : probe)
            channel[0] = 1.0f;

        const auto output = render (probe, blockSize);
        std::vector<float> response (output[0]);
        response.insert (response.end(), output[1].begin(), output[1].end());

        const auto silent = std::all_of (response.begin(), response.end(), [] (float x) { return x == 0.0f; });
        const auto same = response.size() == previous.size()
            && std::equal (response.begin(),
                           response.end(),
                           previous.begin(),
                           [] (float a, float b) { return std::abs (a - b) <= 1.0e-6f; });

        equal = ! silent && same ? equal + 1 : 0;
        previous = std::move (response);

        if (equal + 1 >= requiredEqualProbes)
        {
            render (std::vector<std::vector<float>> ((size_t) numChannels, std::vector<float> (probeLength, 0.0f)),
                    blockSize);
            return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}

} // namespace korvane::test
