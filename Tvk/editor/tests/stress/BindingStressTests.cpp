// Two threads shaped like the instrument's around its binding map: an
// audio-like thread that installs loaded sets at the start of each "block",
// learns, removes and edits bindings, renumbers effect targets, runs host
// automation and controllers and looks up the host parameter of edits; and
// an editor-like thread that copies the bindings, saves them, asks for host
// parameter names, loads documents and ticks like the editor's timer.
//
// Checked: every copy is a consistent map (no list above 8, no target twice,
// every binding in a list of its own source); names stay within 7
// characters; a save made right after a load, while the audio-like thread
// may or may not have installed the loaded set yet, writes the loaded
// bindings (also after two loads before an install, when the replaced set
// goes back to the editor side instead of becoming the spare); and in builds
// with the allocation counter the audio-like thread neither allocates nor
// frees. Run under ThreadSanitizer (label "bindings") and AddressSanitizer.

#include "BindingTestSupport.h"
#include "HomeSandbox.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using bindingtest::MakeBinding;

namespace {

// Counts what reaches the synth side; allocates nothing.
class SynthCounter : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        ++received;
        if (message->IsFromBinding())
            ++fromBindings;
    }
    long received = 0;
    long fromBindings = 0;
};

int Iterations()
{
    const char* text = std::getenv("BRONTEL_BINDING_STRESS_ITERATIONS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 1000;
}

// The targets the audio-like thread learns, on a few engines and effect chains.
std::vector<Binding> MakeTargets()
{
    std::vector<Binding> targets;
    const MessageType::EMessageType types[] = {MessageType::e_setEngineGain, MessageType::e_setEnginePan,
                                               MessageType::e_setFXParameter, MessageType::e_muteEngine};
    for (int i = 0; i < 48; ++i) {
        const int slot = i % 4 == 3 ? 3 : (i % 4 == 2 ? 1 : 0);
        Binding binding = MakeBinding(types[i % 4], i % 3, i % 2 == 0 ? "Synth 1" : "Master",
                                      ("Target " + std::to_string(i)).c_str(), slot, i % 3);
        binding.SetType(static_cast<Binding::EBindingType>(i % 5));
        binding.SetTargetMode(i % 7 == 0);
        binding.SetEditorOnly(i % 11 == 0);
        targets.push_back(binding);
    }
    return targets;
}

// A document to load, and what saving the map must write after loading it.
struct Document
{
    std::string text;
    std::string saved;
    std::vector<std::string> hostNames;
};

Document MakeDocument(MessagePort& port, int variant)
{
    Document document;
    {
        BindingMap source(&port, nullptr);
        for (int i = 0; i < 6 + variant; ++i) {
            Binding binding = MakeBinding(MessageType::e_setEngineParameter, variant % 8, "Synth 2",
                                          ("Loaded " + std::to_string(variant) + "." + std::to_string(i)).c_str(),
                                          1, i);
            if (i % 2 == 0)
                source.AddHostBinding(static_cast<unsigned>((i + variant) % 32), binding);
            else
                source.AddMIDICCBinding(static_cast<unsigned>(variant % 16), static_cast<unsigned>(i), binding);
        }
        source.SetVSTParameter(variant % 32, 0.125f * static_cast<float>(variant % 8));
        document.text = bindingtest::SaveDocument(source);
    }
    BindingMap check(&port, nullptr);
    bindingtest::LoadDocument(check, document.text);
    check.InstallLoadedBindings();
    document.saved = bindingtest::SaveDocument(check);
    for (int p = 0; p < BindingMap::kNumberOfHostParameters; ++p) {
        char name[8];
        check.GetHostParameterName(p, name);
        document.hostNames.push_back(name);
    }
    return document;
}

// What an editor-side copy must always be.
void ExpectConsistent(const BindingMap::BindingArray& copies)
{
    std::vector<int> counts(BindingMap::kNumberOfLists, 0);
    for (size_t i = 0; i < copies.size(); ++i) {
        const Binding& binding = copies[i];
        int list = -1;
        if (binding.IsMIDI()) {
            ASSERT_TRUE(binding.GetMajorIndex() >= 0 && binding.GetMajorIndex() < 16);
            ASSERT_TRUE(binding.GetMinorIndex() >= 0 && binding.GetMinorIndex() < 128);
            list = binding.GetMajorIndex() * 128 + binding.GetMinorIndex();
        } else {
            ASSERT_TRUE(binding.GetMajorIndex() >= 0 && binding.GetMajorIndex() < 32);
            ASSERT_EQ(-1, binding.GetMinorIndex());
            list = BindingMap::kNumberOfMIDILists + binding.GetMajorIndex();
        }
        ASSERT_LE(++counts[static_cast<size_t>(list)], BindingMap::kMaxBindingsPerList);
        for (size_t j = 0; j < i; ++j)
            ASSERT_FALSE(copies[j] == binding) << "a target stored twice";
    }
}

} // namespace

TEST(BindingMapStress, SynthSideChangesAgainstReadersAndLoads)
{
    sandbox::HomeSandbox home;
    bindingtest::RegisterDocumentClasses();
    MessagePort port(256);
    MemoryManager manager(&port);
    bindingtest::HandBack handBack(port, manager);
    SynthCounter synth;
    bindingtest::Recorder editor;
    port.RegisterMessageOfType(DeallocationMessage::TheClass(), 8);
    port.RegisterSynthHandler(Message::TheClass(), &synth);
    port.RegisterEditorHandler(Message::TheClass(), &editor);
    port.RegisterEditorHandler(DeallocationMessage::TheClass(), &manager);
    port.SetEditorMessagingEnabled(true);
    bindingtest::CurrentSelection selection;

    std::vector<Document> documents;
    for (int variant = 0; variant < 4; ++variant)
        documents.push_back(MakeDocument(port, variant));

    BindingMap map(&port, &selection, &handBack);
    std::vector<Binding> targets = MakeTargets();
    std::vector<Binding> edits = targets;
    for (Binding& edit : edits)
        edit.SetMin(-0.25f);
    Binding found;
    Message* scratch = Message::New();
    found.SetMessagePrototype(scratch);
    scratch->Release();

    std::atomic<bool> stop{false};
    std::atomic<bool> quiet{false};
    // Loads meanwhile stack up: the set an install then replaces finds the
    // spare taken and goes back to the editor side.
    std::atomic<bool> holdInstalls{false};
    std::atomic<long> audioAllocations{0};
    std::atomic<long> audioFrees{0};
    std::atomic<long> blocks{0};

    std::thread audio([&] {
        brontel::test::AllocationCounter counter;
        Message edit;
        unsigned step = 0;
        while (!stop.load(std::memory_order_acquire)) {
            const bool calm = quiet.load(std::memory_order_acquire);
            if (!holdInstalls.load(std::memory_order_acquire))
                map.InstallLoadedBindings();
            for (int op = 0; op < 4; ++op, ++step) {
                const size_t k = (step * 7u) % targets.size();
                if (!calm) {
                    switch (step % 9) {
                    case 0:
                    case 1:
                        map.AddMIDICCBinding(step % 3, (step / 3) % 5, targets[k]);
                        break;
                    case 2:
                        map.AddHostBinding(step % 6, targets[k]);
                        break;
                    case 3:
                        map.RemoveBinding(targets[k]);
                        break;
                    case 4:
                        map.UpdateMatchingBinding(edits[k]);
                        break;
                    case 5: {
                        const int table[] = {static_cast<int>(step % 3), static_cast<int>((step + 1) % 3),
                                             static_cast<int>((step + 2) % 3)};
                        map.UpdateEffectMessages(table, static_cast<int>(step % 3), -1, -1);
                        break;
                    }
                    case 6:
                        map.SetVSTParameter(static_cast<int>(step % 32), static_cast<float>(step % 10) * 0.1f);
                        break;
                    case 7:
                        if (step % 90 == 7)
                            map.RemoveAllBindings();
                        break;
                    default:
                        break;
                    }
                }
                map.ProcessHostAutomation(step % 6, static_cast<float>(step % 4) * 0.34f);
                map.ProcessMIDICC(step % 3, (step / 3) % 5, static_cast<float>(step % 128) * 0.007874016f);
                edit.SetMessageType(targets[k].GetMessagePrototype()->GetMessageType());
                edit.SetIndicies(static_cast<int>(step % 3), -1, -1, -1, -1, -1);
                edit.GetValue0().SetValueToInt(static_cast<int>(step % 3));
                map.GetIndexOfHostBindingWithMatchingPrototype(&edit, found);
            }
            port.ProcessSynthMessages();
            blocks.fetch_add(1, std::memory_order_release);
            std::this_thread::yield();
        }
        audioAllocations.store(counter.Count());
        audioFrees.store(counter.FreeCount());
    });

    const int iterations = Iterations();
    int loadsChecked = 0;
    for (int i = 0; i < iterations && !::testing::Test::HasFatalFailure(); ++i) {
        BindingMap::BindingArray copies;
        map.CopyBindings(copies);
        ExpectConsistent(copies);
        for (int p = 0; p < BindingMap::kNumberOfHostParameters; ++p) {
            char name[8];
            map.GetHostParameterName(p, name);
            ASSERT_LE(std::strlen(name), 7u);
        }
        if (i % 10 == 0) {
            EXPECT_FALSE(bindingtest::SaveDocument(map).empty());
        }

        if (i % 25 == 0) {
            // A load and a save right after it, while the audio-like thread
            // makes no changes of its own but keeps installing and processing.
            quiet.store(true, std::memory_order_release);
            const bool stacked = i % 50 == 0;
            holdInstalls.store(stacked, std::memory_order_release);
            // The block running now may still change the map; the next one begins calm.
            const long calmFrom = blocks.load(std::memory_order_acquire) + 2;
            while (blocks.load(std::memory_order_acquire) < calmFrom)
                std::this_thread::yield();
            const Document& document = documents[static_cast<size_t>(i / 25) % documents.size()];
            if (stacked) {
                ASSERT_TRUE(bindingtest::LoadDocument(map, documents[0].text));
            }
            ASSERT_TRUE(bindingtest::LoadDocument(map, document.text));
            holdInstalls.store(false, std::memory_order_release);
            EXPECT_EQ(document.saved, bindingtest::SaveDocument(map)) << "iteration " << i;
            for (int p = 0; p < BindingMap::kNumberOfHostParameters; ++p) {
                char name[8];
                map.GetHostParameterName(p, name);
                EXPECT_EQ(document.hostNames[static_cast<size_t>(p)], name) << p;
            }
            ++loadsChecked;
            quiet.store(false, std::memory_order_release);
        }

        port.ProcessEditorMessages();
        manager.CleanMemory();
        port.DeallocateDisposableMessages();
        editor.messages.clear();
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    port.ProcessEditorMessages();
    manager.CleanMemory();
    port.DeallocateDisposableMessages();

    EXPECT_GT(loadsChecked, 0);
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(handBack.returned.load(), 0) << "replaced sets went back to the editor side";
    EXPECT_GT(synth.fromBindings, 0);
    EXPECT_EQ(0u, port.GetNumberOfOrphansLost());
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, audioAllocations.load());
        EXPECT_EQ(0, audioFrees.load());
    }
}
