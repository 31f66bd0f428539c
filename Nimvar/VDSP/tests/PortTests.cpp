/*
 * Exercises single ports, chiefly control inputs, whose value, 0 to 1 position, range ends and
 * text form must agree with one another. The position is (value - minimum) / (maximum - minimum),
 * so on a reversed range position 0 lies at the larger end. Later tests cover enumerations,
 * copies, a proxy that acts on another port, the identifiers an array assigns, and a value written
 * by one thread while another reads it. Ports are reference counted, and the Owned helper gives
 * back the reference a test received from new, New or Copy.
 */
#include "ModuleTestSupport.h"

#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace PortTests_ {

using namespace VDSP;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Ports : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    // Formats the value passed in, not the one the port holds. The buffer starts zeroed, so it
    // reads as an empty string if nothing is written.
    static std::string Text(VDSPPortControlIn& port, float value)
    {
        char text[64] = {};
        port.ConvertToText(value, text, 64);
        return text;
    }
};

// Releases a port made with new when the test ends.
template <class T>
struct Owned
{
    // Takes over the caller's reference without retaining. An Owned must not be copied, since both
    // copies would release the same reference.
    explicit Owned(T* p) : port(p) {}
    ~Owned() { port->Release(); }
    T* operator->() const { return port; }
    T& operator*() const { return *port; }
    T* port;
};

// The order here is minimum, maximum, value, while the port constructor wants the value first. A
// minimum above the maximum is allowed and makes a reversed range.
VDSPPortControlIn* NewRange(double minValue, double maxValue, float value)
{
    return new VDSPPortControlIn("P", value, static_cast<float>(minValue), static_cast<float>(maxValue),
                                 VDSPPortArray::sc_double);
}

TEST_F(Ports, AmplitudePortTakesItsRangeFromTheConvertersWords)
{
    Owned<VDSPPortControlIn> port(
        new VDSPPortControlIn("Amp", "0 dB", "-oo dB", "36 dB", VDSPPortArray::sc_amp_log));
    // The test parses the same words with the shared converter and expects the port to have
    // arrived at the same numbers.
    VConvertAmpLog& c = *VDSPPortArray::sc_amp_log;
    const float silence = c.ConvertFromText("-oo dB", 0.0f, VDSPPortConvert::kConvertNormal);
    const float top = c.ConvertFromText("36 dB", 0.0f, VDSPPortConvert::kConvertNormal);
    const float unity = c.ConvertFromText("0 dB", 0.0f, VDSPPortConvert::kConvertNormal);
    // Silence is a finite number on this scale, so the range has a finite width and positions can
    // be computed from it.
    EXPECT_NEAR(-5.933f, silence, 1e-3f);
    EXPECT_FLOAT_EQ(silence, port->GetMin());
    EXPECT_FLOAT_EQ(top, port->GetMax());
    EXPECT_FLOAT_EQ(unity, port->GetValue());
    EXPECT_NEAR((unity - silence) / (top - silence), port->GetValue01(), 1e-6f);
    EXPECT_STREQ("Amp", port->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp_log, port->GetConvert());
    EXPECT_EQ("-oo dB", Text(*port, port->GetMin()));
    EXPECT_EQ("36.0 dB", Text(*port, port->GetMax()));
}

// One row of the table below: a range, a starting value, a single operation, and the value and
// position expected afterwards.
struct ValueCase
{
    const char* what;
    double minValue;
    double maxValue;
    float start;
    std::function<void(VDSPPortControlIn&)> op;
    float value;
    // Stated separately because it does not always follow from the value: on the range 5 to 5 the
    // value stays 5 while the position can be 0.7.
    float value01;
};

TEST_F(Ports, ValuesStayInTheRangeAndFinite)
{
    // On the reversed range 10 to 0, setting 12 clamps to 10, which is the minimum end, so the
    // position is 0; position 0.25 gives 10 + 0.25 * (0 - 10) = 7.5. The unclipped setter may
    // leave the range: 1.5 on 0 to 10 gives 15. NaN leaves the port as it was, and an infinity
    // goes to the end on its side. Position 1e38 is finite, but times 10 it exceeds what a float
    // can hold, so it ends at the top like +inf.
    const ValueCase cases[] = {
        {"above the maximum", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue(12); }, 10, 1},
        {"below the minimum", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue(-3); }, 0, 0},
        {"reversed, above", 10, 0, 4, [](VDSPPortControlIn& p) { p.SetValue(12); }, 10, 0},
        {"reversed, below", 10, 0, 4, [](VDSPPortControlIn& p) { p.SetValue(-1); }, 0, 1},
        {"reversed position", 10, 0, 4, [](VDSPPortControlIn& p) { p.SetValue01(0.25f); }, 7.5f, 0.25f},
        {"position above 1", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01(1.5f); }, 10, 1},
        {"position below 0", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01(-2.0f); }, 0, 0},
        {"unclipped position", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01NoClip(1.5f); }, 15, 1.5f},
        {"NaN keeps the value", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue(kNaN); }, 4, 0.4f},
        {"+inf takes the top", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue(kInf); }, 10, 1},
        {"-inf takes the bottom", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue(-kInf); }, 0, 0},
        {"+inf on a reversed range", 10, 0, 4, [](VDSPPortControlIn& p) { p.SetValue(kInf); }, 10, 0},
        {"NaN position keeps", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01(kNaN); }, 4, 0.4f},
        {"+inf position", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01(kInf); }, 10, 1},
        {"unclipped NaN keeps", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01NoClip(kNaN); }, 4, 0.4f},
        {"unclipped -inf", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01NoClip(-kInf); }, 0, 0},
        {"unclipped beyond float", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValue01NoClip(1e38f); }, 10, 1},
        {"extend with NaN keeps", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValueExtendMinMax(kNaN); }, 4, 0.4f},
        {"extend with inf clamps", 0, 10, 4, [](VDSPPortControlIn& p) { p.SetValueExtendMinMax(kInf); }, 10, 1},
        {"zero-width range", 5, 5, 5, [](VDSPPortControlIn& p) { p.SetValue01(0.7f); }, 5, 0.7f},
        {"zero-width range value", 5, 5, 5, [](VDSPPortControlIn& p) { p.SetValue(9); }, 5, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<VDSPPortControlIn> port(NewRange(c.minValue, c.maxValue, c.start));
        c.op(*port);
        EXPECT_FLOAT_EQ(c.value, port->GetValue());
        EXPECT_FLOAT_EQ(c.value01, port->GetValue01());
        EXPECT_TRUE(std::isfinite(port->GetValue()));
        // The bound pointer must see the same stored value, hence an exact comparison.
        EXPECT_EQ(port->GetValue(), port->GetValuePtr()->load());
        // The range itself never changed.
        EXPECT_FLOAT_EQ(static_cast<float>(c.minValue), port->GetMin());
        // This holds for the two extending rows as well, because NaN and infinity must not move an
        // end.
        EXPECT_FLOAT_EQ(static_cast<float>(c.maxValue), port->GetMax());
    }
}

TEST_F(Ports, ExtendingAndMovingTheRangeEnds)
{
    Owned<VDSPPortControlIn> port(NewRange(0, 10, 5));
    // 20 lies beyond the maximum of 10, so that end moves to 20 and the value sits on it at
    // position 1. The scale follows the new width, 20 - 0.
    port->SetValueExtendMinMax(20);
    EXPECT_FLOAT_EQ(0, port->GetMin());
    EXPECT_FLOAT_EQ(20, port->GetMax());
    EXPECT_FLOAT_EQ(20, port->GetValue());
    EXPECT_FLOAT_EQ(1, port->GetValue01());
    EXPECT_FLOAT_EQ(20, port->GetScale());

    Owned<VDSPPortControlIn> reversed(NewRange(10, 0, 5));
    // On a reversed range the larger end is the minimum, so 12 moves the minimum and the position
    // becomes 0.
    reversed->SetValueExtendMinMax(12);
    EXPECT_FLOAT_EQ(12, reversed->GetMin());
    EXPECT_FLOAT_EQ(0, reversed->GetMax());
    EXPECT_FLOAT_EQ(0, reversed->GetValue01());

    // Moving one end onto the other first pushes the other end 1e-8 away.
    Owned<VDSPPortControlIn> a(NewRange(0, 10, 5));
    // The maximum becomes the old minimum plus 1e-8, not 10 plus 1e-8. The range therefore turns
    // into 10 down to 1e-8, reversed but not zero-width, and the value 5 still fits.
    a->SetMin(10);
    EXPECT_FLOAT_EQ(10, a->GetMin());
    EXPECT_FLOAT_EQ(1e-8f, a->GetMax());
    EXPECT_FLOAT_EQ(5, a->GetValue());

    Owned<VDSPPortControlIn> b(NewRange(0, 10, 5));
    b->SetMax(0);
    EXPECT_FLOAT_EQ(0, b->GetMax());
    // In float, 10 - 1e-8 rounds to 10, so the range is now effectively 10 down to 0.
    EXPECT_FLOAT_EQ(10 - 1e-8f, b->GetMin());

    // Moving an end clamps the value into the new range; non-finite ends are refused.
    Owned<VDSPPortControlIn> c(NewRange(0, 10, 8));
    // The value 8 no longer fits below 6 and is pulled down to it.
    c->SetMax(6);
    EXPECT_FLOAT_EQ(6, c->GetValue());
    c->SetMin(kNaN);
    c->SetMax(kInf);
    EXPECT_FLOAT_EQ(0, c->GetMin());
    EXPECT_FLOAT_EQ(6, c->GetMax());
}

TEST_F(Ports, PositionQueriesLeaveThePortAlone)
{
    Owned<VDSPPortControlIn> port(NewRange(0, 10, 5));
    float value = 12;
    float position = -1;
    // The first argument is read and written: 12 comes back clipped to 10, with position 1.
    port->SetValue01FromValue(value, position);
    EXPECT_FLOAT_EQ(10, value);
    EXPECT_FLOAT_EQ(1, position);
    double precise = -1;
    value = 2.5f;
    // The double variant gives 2.5 / 10 = 0.25.
    port->SetValue01FromValueDouble(value, precise);
    EXPECT_DOUBLE_EQ(0.25, precise);
    // Without clipping, 15 / 10 gives 1.5, and the port itself still holds 5 at position 0.5.
    port->SetValue01FromValueNoClip(15, position);
    EXPECT_FLOAT_EQ(1.5f, position);
    EXPECT_FLOAT_EQ(5, port->GetValue());
    EXPECT_FLOAT_EQ(0.5f, port->GetValue01());
}

TEST_F(Ports, EnumerationPortsCoverTheirItems)
{
    VConvertEnum* items = VConvertEnum::New();
    for (const char* name : {"LP", "BP", "HP", "Notch"})
        items->AppendItem(name);
    // The given range is ignored for an enumeration.
    Owned<VDSPPortControlIn> port(new VDSPPortControlIn("Mode", 1.0f, -7.0f, 99.0f, items));
    EXPECT_TRUE(port->IsEnum());
    EXPECT_EQ(4, port->EnumCount());
    EXPECT_FLOAT_EQ(0, port->GetMin());
    EXPECT_FLOAT_EQ(3, port->GetMax());
    // Four items span 0 to 3, so 0.5 * 3 = 1.5 rounds to 2 and 0.49 * 3 = 1.47 rounds to 1. Halves
    // round away from zero, and the result is not limited to the items: -0.5 gives -2, so a caller
    // must check it before using it as an index.
    EXPECT_EQ(2, port->ConvertValue01ToEnum(0.5f));
    EXPECT_EQ(1, port->ConvertValue01ToEnum(0.49f));
    EXPECT_EQ(-2, port->ConvertValue01ToEnum(-0.5f));
    // NaN has no integer equivalent, so it maps to item 0.
    EXPECT_EQ(0, port->ConvertValue01ToEnum(kNaN));
    EXPECT_FLOAT_EQ(1, port->ConvertEnumToValue01(3));
    EXPECT_EQ("HP", Text(*port, 2));

    Owned<VDSPPortControlIn> byItem(new VDSPPortControlIn("Mode", 3, items));
    EXPECT_FLOAT_EQ(3, byItem->GetValue());
    EXPECT_FLOAT_EQ(1, byItem->GetValue01());
    // The test drops its reference while both ports still exist, which relies on the ports holding
    // their own.
    items->Release();
}

TEST_F(Ports, TextConversionsUseTheConverterAndMode)
{
    Owned<VDSPPortControlIn> amp(new VDSPPortControlIn("Amp", "0 dB", "-oo dB", "36 dB", VDSPPortArray::sc_amp_log));
    const float before = amp->GetValue();
    // Parsing only returns a number; the port keeps its value, as the comparison with before
    // shows.
    const float typed = amp->ConvertFromText("-6 dB");
    EXPECT_NEAR(-0.9502f, typed, 1e-3f);
    EXPECT_EQ(before, amp->GetValue());
    // Parsed text is not clipped to the range: 60 dB lies above the 36 dB maximum, so its position
    // exceeds 1.
    EXPECT_GT(amp->ConvertFromText01("60 dB"), 1.0f);
    char text[64] = {};
    amp->ConvertToText01(1.0f, text, 64);
    EXPECT_STREQ("36.0 dB", text);
    amp->ConvertToText01Exact(0.0f, text, 64, VDSPPortConvert::kConvertExact);
    EXPECT_STREQ("-oo dB", text);
    EXPECT_EQ(before, amp->GetValue());

    // Without a mode pointer the mode is the shared zero.
    EXPECT_EQ(&VDSPPortControlIn::s_zero, amp->GetModePtr());
    EXPECT_EQ(0.0f, amp->GetMode());

    // A port whose unit follows another port's value.
    Owned<VDSPPortControlIn> sync(new VDSPPortControlIn("Sync", 1, VConvertTimeBeat::ConvertMode::Get()));
    VConvertTimeBeat* timeBeat = VConvertTimeBeat::New();
    // The mode pointer refers to storage inside sync, so sync has to outlive this port. Declaring
    // it earlier ensures that, as locals are destroyed in reverse order.
    Owned<VDSPPortControlIn> time(
        new VDSPPortControlIn("Time", "1/4 note", "1/64 note", "2 note", timeBeat, sync->GetValuePtr()));
    // In note mode each step doubles the length, counted from the quarter note: 1/64 is four
    // halvings down at -4, and 2 notes is three doublings up at 3.
    EXPECT_FLOAT_EQ(0, time->GetValue());
    EXPECT_FLOAT_EQ(-4, time->GetMin());
    EXPECT_FLOAT_EQ(3, time->GetMax());
    EXPECT_EQ("1/4 note", Text(*time, 0));
    // Only sync changes here. The time port reads its mode through the pointer on each query, so
    // the same stored 0 now yields a different text.
    sync->SetValue(0);
    EXPECT_EQ(0.0f, time->GetMode());
    EXPECT_NE("1/4 note", Text(*time, 0));
    timeBeat->Release();
}

TEST_F(Ports, CopiesAreIndependentAndKeepTheirBinding)
{
    // Declared first so that it outlives both ports bound to its value.
    Owned<VDSPPortControlIn> mode(NewRange(0, 1, 1));
    Owned<VDSPPortControlIn> source(new VDSPPortControlIn("Gain", 2.0f, -4.0f, 4.0f, VDSPPortArray::sc_amp_log,
                                                          mode->GetValuePtr(), true));
    // Left pending on purpose: the text must neither reach the copy nor alter the value 2 that is
    // copied.
    source->SetValStr("3 dB");
    Owned<VDSPPortControlIn> copy(source->Copy());
    EXPECT_EQ(VDSPPortControlIn::TheClass(), copy->Class());
    EXPECT_STREQ("Gain", copy->Name());
    EXPECT_FLOAT_EQ(2, copy->GetValue());
    EXPECT_FLOAT_EQ(-4, copy->GetMin());
    EXPECT_FLOAT_EQ(4, copy->GetMax());
    EXPECT_EQ(VDSPPortArray::sc_amp_log, copy->GetConvert());
    // The copy stays bound to the same mode port, while its own value gets separate storage.
    EXPECT_EQ(mode->GetValuePtr(), copy->GetModePtr());
    EXPECT_TRUE(copy->GetHasEditableName());
    EXPECT_EQ(nullptr, copy->GetValStr());
    EXPECT_EQ(nullptr, copy->GetParent());
    copy->SetValue(-1);
    EXPECT_FLOAT_EQ(2, source->GetValue());
    EXPECT_NE(source->GetValuePtr(), copy->GetValuePtr());
}

TEST_F(Ports, ProxyActsOnItsTarget)
{
    Owned<VDSPPortControlInProxy> proxy(VDSPPortControlInProxy::New());
    // Registered under VDSPPort: never read as a control input.
    EXPECT_EQ(VDSPPort::TheClass(), VDSPPortControlInProxy::TheClass()->Parent());
    // With no target set, the proxy falls back to a shared null port, so its calls still have a
    // port to act on.
    EXPECT_EQ(VDSPPortControlInProxy::s_null_port, proxy->GetTarget());
    EXPECT_FLOAT_EQ(0, proxy->GetValue());
    EXPECT_FLOAT_EQ(0, proxy->GetMin());
    EXPECT_FLOAT_EQ(1, proxy->GetMax());
    EXPECT_STREQ("", proxy->GetTarget()->Name());

    Owned<VDSPPortControlIn> target(NewRange(0, 10, 5));
    proxy->SetTarget(target.port);
    // A quarter of the target's range 0 to 10 is 2.5, and it is the target that changes.
    proxy->SetValue01(0.25f);
    EXPECT_FLOAT_EQ(2.5f, target->GetValue());
    // The proxy exposes the target's own storage, so a pointer fetched through it stays with that
    // target even if the proxy is later pointed elsewhere.
    EXPECT_EQ(target->GetValuePtr(), proxy->GetValuePtr());
    // Set rewrites the target's name, range and converter.
    proxy->Set("Renamed", 1.0f, 0.0f, 2.0f, VDSPPortArray::sc_percentage, nullptr);
    EXPECT_STREQ("Renamed", target->Name());
    EXPECT_FLOAT_EQ(2, target->GetMax());
    EXPECT_FALSE(target->GetHasEditableName());
    // The address is made up and must never be dereferenced; it only serves to show that the proxy
    // does not report it as a parent.
    proxy->SetParent(reinterpret_cast<VDSPPortArray*>(0x10));
    EXPECT_EQ(nullptr, proxy->GetParent());

    // Copying a proxy shares the target instead of duplicating it.
    Owned<VDSPPortControlInProxy> copy(proxy->Copy());
    EXPECT_EQ(target.port, copy->GetTarget());
    proxy->SetTarget(nullptr);
    EXPECT_EQ(VDSPPortControlInProxy::s_null_port, proxy->GetTarget());
}

TEST_F(Ports, KindsIdentifiersAndParents)
{
    VDSPPortAudioIn in("In");
    VDSPPortAudioOut out("Out");
    VDSPPortControlOut meter("Meter");
    Owned<VDSPPortControlIn> control(NewRange(0, 1, 0));
    EXPECT_EQ(kPortAudioIn, in.Type());
    EXPECT_EQ(kPortAudioOut, out.Type());
    EXPECT_EQ(kPortControlOut, meter.Type());
    EXPECT_EQ(kPortControlIn, control->Type());

    // Both fields at -1 mark the identifier of no port.
    VDSPPortID none;
    EXPECT_EQ(-1, none.m_type);
    EXPECT_EQ(-1, none.m_index);
    // Outside an array a port has no identifier and no voices.
    EXPECT_FALSE(in.IsA(kPortAudioIn));
    EXPECT_FALSE(in.IsPoly());

    VDSPPortArray array;
    // This port lives on the stack, and the array gives up one reference when cleared. The extra
    // Retain pays for that, so the count does not reach zero and no one tries to delete a stack
    // object.
    in.Retain();
    array.AddPort(0, &in, true);
    EXPECT_TRUE(in.IsA(kPortAudioIn));
    EXPECT_EQ(VDSPPortID(kPortAudioIn, 0), in.GetPortID());
    EXPECT_EQ(&array, in.GetParent());
    EXPECT_TRUE(in.IsPoly());
    // The port takes this flag from its parent, so a change on the array shows through at once.
    array.SetPoly(false);
    EXPECT_FALSE(in.IsPoly());
    array.ClearPorts();
}

// The editor side writes while a voice reads through the bound pointer: every
// value read is one that was written, and the race checker sees no race.
TEST_F(Ports, ValueIsSharedWithoutTearing)
{
    Owned<VDSPPortControlIn> port(NewRange(0, 1, 0));
    // Fetched once, before the thread starts, the way a voice keeps its binding. The port outlives
    // the reader because of the join below.
    const PortValue* bound = port->GetValuePtr();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int bad = 0;
        while (!done.load()) {
            // Relaxed order is enough, as no other data depends on having seen this value.
            const float v = bound->load(std::memory_order_relaxed);
            // The starting 0 counts too, since the reader may run before the first write. All
            // three numbers are exact in binary, so plain equality works.
            if (!(v == 0.0f || v == 0.25f || v == 1.0f))
                ++bad;
        }
        EXPECT_EQ(0, bad);
    });
    for (int i = 0; i < 20000; ++i) {
        // On the range 0 to 1 position and value coincide, so odd steps store 0.25 and even ones
        // 1.
        port->SetValue01((i & 1) != 0 ? 0.25f : 1.0f);
        (void)port->GetValue01();
    }
    done.store(true);
    // The flag has to be set first, or the reader would loop forever and the join would not
    // return. Joining here also keeps the port and the flag alive until the reader has finished.
    reader.join();
}

} // namespace

} // namespace PortTests_
