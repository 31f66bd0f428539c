#pragma once
// Three preset pickers from the test skin, inside a root, connected to an
// instrument made through the entry as the editor connects them: the
// preset picker (kind 0, engine 0), the kit picker (kind 1, engine 0) and
// the drum picker (kind 2, the current engine). The test's thread is the
// host's GUI thread; audio blocks run when a test asks. Dialogs answer from
// a script; the X11 stage is in manual mode, so only the test runs passes.

#include "AudioBlocks.h"
#include "PresetTrees.h"
#include "RecordingCanvas.h"
#include "ScriptedDialogs.h"

#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "effects/AllocationManager.h"
#include "effects/PresetPicker.h"
#include "model/Engine.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/linux/CX11Stage.h"

#include "VFoundation/VObjectRef.h"

#include <string>

namespace presettest {

class PickerFixture : public PresetTrees
{
protected:
    static constexpr int kBlock = 128;

    void SetUp() override
    {
        PresetTrees::SetUp();
        m_previousCanvas = VCtrl::GraphicsContext::SetMeasuringCanvasFactory(&MeasuringCanvas);
        VCtrl::CX11Stage::SetManualMode(true);
    }
    void TearDown() override
    {
        m_page = VObjectRef<VCtrl::CtrlPanel>();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>();
        PresetTrees::TearDown();
        VCtrl::CX11Stage::SetManualMode(false);
        VCtrl::GraphicsContext::SetMeasuringCanvasFactory(m_previousCanvas);
        EXPECT_TRUE(m_dialogs.ScriptUsedUp());
    }

    // Ten pixels a character, 14 high.
    static VCtrl::PlatformCanvas* MeasuringCanvas()
    {
        auto* canvas = new drawtest::RecordingCanvas();
        canvas->SetTextMetrics(10.0, 11.0, 3.0, 0.0, 10.0);
        return canvas;
    }

    // The instrument (the preset database reads its locations now), its
    // first blocks, and the skin's pickers under a root.
    void Start()
    {
        m_kriel = Make();
        ASSERT_NE(nullptr, m_kriel);
        Host().Start(44100.0f, kBlock);
        m_port = m_kriel->GetMessagePort();
        Tick();
        Cycle();
        m_root = VObjectRef<VCtrl::CtrlRootVstGui>(new VCtrl::CtrlRootVstGui(SRect(0, 0, 800, 600)), true);
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_page->Init(0, SRect(0, 0, 400, 120), m_root.Get(), nullptr);
        ASSERT_TRUE(m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(TVK_PRESET_TEST_SKINS "/pickers.skin"),
                                                                      true, true, false));
        m_preset = Connect("PresetPicker", PresetDatabase::e_presetTypePreset, 0);
        m_kit = Connect("KitPicker", PresetDatabase::e_presetTypeKit, 0);
        m_drum = Connect("DrumPicker", PresetDatabase::e_presetTypeDrum, -2);
        ASSERT_NE(nullptr, m_preset);
        ASSERT_NE(nullptr, m_kit);
        ASSERT_NE(nullptr, m_drum);
    }

    PresetPicker* Connect(const char* name, PresetDatabase::EPresetDatabaseType kind, int engine)
    {
        auto* picker = static_cast<PresetPicker*>(
            m_page->GetChildWithNameAndClass(name, PresetPicker::TheClass(), true));
        if (picker == nullptr)
            return nullptr;
        picker->SetDelegate(static_cast<IEditorDelegate*>(m_kriel));
        picker->SetPresetType(kind);
        picker->SetEngineIndex(engine);
        return picker;
    }

    void Block() { Host().Render(kBlock); }
    // One audio block, then the editor-side pass that delivers its answers.
    void Cycle()
    {
        Block();
        Tick();
    }
    // The host's idle call once a period has passed: a full pass, then the
    // dialogs asked for during it.
    void HostPass()
    {
        m_clock.AdvanceMs(40);
        EXPECT_TRUE(VCtrl::CTimerPassRunner::Idle());
    }

    void Send(MessageType::EMessageType type, int engine, const SValue& value0 = SValue())
    {
        m_kriel->SendMessageToSynth(type, engine, -1, -1, -1, -1, -1, value0, SValue(), SValue());
    }
    float GainOf(int engine) { return m_kriel->GetEngine(engine)->GetGain(); }
    // Engine 0's gain marks a document: set it, then save the document.
    std::string SaveMarked(const std::string& path, float gain, int engine = -1)
    {
        MakeFolder(path.substr(0, path.rfind('/')));
        Send(MessageType::e_setEngineGain, 0, SValue(gain));
        Cycle();
        EXPECT_TRUE(m_kriel->GetAllocationManager()->DoSaveFile(VString(path.c_str()), engine)) << path;
        return path;
    }

    // A press and release in the middle of the control, through the root.
    void Click(VCtrl::Ctrl* control)
    {
        const SPoint offset = control->AbsoluteOffset();
        const SPoint at(offset.m_x + control->Width() / 2, offset.m_y + control->Height() / 2);
        m_root->OnMouseLButtonDown(at, 0);
        m_root->OnMouseLButtonUp(at, 0);
    }

    static std::string NameOf(PresetPicker* picker) { return picker->GetNameButton()->GetText().Buffer(); }
    static std::string PathOf(PresetPicker* picker) { return picker->GetLastHandledPath().Buffer(); }
    std::string AlertText(size_t index) const
    {
        return index < m_dialogs.alerts.size() ? m_dialogs.alerts[index].informativeText.Buffer() : "<none>";
    }

    dialogs::ScriptedDialogs m_dialogs;
    Kriel* m_kriel = nullptr;
    MessagePort* m_port = nullptr;
    VObjectRef<VCtrl::CtrlRootVstGui> m_root;
    VObjectRef<VCtrl::CtrlPanel> m_page;
    PresetPicker* m_preset = nullptr;
    PresetPicker* m_kit = nullptr;
    PresetPicker* m_drum = nullptr;
    VCtrl::GraphicsContext::MeasuringCanvasFactory m_previousCanvas = nullptr;
};

} // namespace presettest
