/*
 * Converts normalised control values to musical units and back, and shapes step graph values for
 * synthesis. Tempo divisions are numbered 0..38, and the name table, the token table and the rate
 * formula all rely on that one order. Graph values pass through scale, compression and
 * randomisation in turn, where an amount of 0.5 leaves the value alone. Apart from the shared
 * randomiser, the conversions keep no changing state.
 */
#include "effects/Convertor.h"

#include "model/Defines.h"
#include "model/Step.h"
#include "model/Track.h"

#include "VFoundation/VString.h"

#include <cctype>
#include <cmath>
#include <limits>

// Drawn from by the overload that takes no randomiser; callers that want a sequence of their own
// pass one in.
Randomiser Convertor::ms_randomiser;

namespace {

// Each length takes three places: dotted, straight, triplet. The index is 3 * row + variant, so
// "1/4 bar" in row 8 is 25. The rate formula takes the index apart the same way, so rows cannot be
// moved or inserted here alone.
const char* const kDivisionNames[Convertor::kNumberOfTempoDivisions] = {
    "64 bars (dotted)",   "64 bars",   "64 bars (triplet)",
    "32 bars (dotted)",   "32 bars",   "32 bars (triplet)",
    "16 bars (dotted)",   "16 bars",   "16 bars (triplet)",
    "8 bars (dotted)",    "8 bars",    "8 bars (triplet)",
    "4 bars (dotted)",    "4 bars",    "4 bars (triplet)",
    "2 bars (dotted)",    "2 bars",    "2 bars (triplet)",
    "1 bar (dotted)",     "1 bar",     "1 bar (triplet)",
    "1/2 bar (dotted)",   "1/2 bar",   "1/2 bar (triplet)",
    "1/4 bar (dotted)",   "1/4 bar",   "1/4 bar (triplet)",
    "1/8 bar (dotted)",   "1/8 bar",   "1/8 bar (triplet)",
    "1/16 bar (dotted)",  "1/16 bar",  "1/16 bar (triplet)",
    "1/32 bar (dotted)",  "1/32 bar",  "1/32 bar (triplet)",
    "1/64 bar (dotted)",  "1/64 bar",  "1/64 bar (triplet)",
};

// Tokens searched in this order: longer forms before the forms they contain.
struct DivisionToken
{
    const char* token;
    int index;
};
// The first hit wins. If "16" stood before "1/16", the text "1/16" would come out as 16 bars, and
// if "4" stood before "64", 64 bars would become 4 bars.
const DivisionToken kDivisionTokens[] = {
    {"1/2D", 21},  {"1/2T", 23},  {"1/2", 22},   {"1/4D", 24},  {"1/4T", 26},  {"1/4", 25},
    {"1/8T", 29},  {"1/8D", 27},  {"1/8", 28},   {"1/16D", 30}, {"1/16T", 32}, {"1/16", 31},
    {"1/32D", 33}, {"1/32T", 35}, {"1/32", 34},  {"1/64D", 36}, {"1/64T", 38}, {"1/64", 37},
    {"64D", 0},    {"64T", 2},    {"64", 1},     {"32D", 3},    {"32T", 5},    {"32", 4},
    {"16D", 6},    {"16T", 8},    {"16", 7},     {"8D", 9},     {"8T", 11},    {"8", 10},
    {"4D", 12},    {"4T", 14},    {"4", 13},     {"2D", 15},    {"2T", 17},    {"2", 16},
    {"1D", 18},    {"1T", 20},    {"1", 19},
};

// Limits to 0..1: at or below 0 gives 0, at or above 1 gives 1. NaN gives 0
// so that no conversion passes it on.
float Clamp01(float v)
{
    if (v >= 1.0f)
        return 1.0f;
    // Written as a negation because every ordered comparison with NaN is false; a plain v <= 0
    // test would let NaN through.
    if (!(v > 0.0f))
        return 0.0f;
    return v;
}

// Truncation toward zero that cannot overflow: NaN gives 0, values beyond the
// int range give its ends.
int TruncateToInt(float v)
{
    // Only NaN differs from itself.
    if (!(v == v))
        return 0;
    // This is 2^31, which a float holds exactly; the largest int is one less and has no exact
    // float. Casting a value outside the int range is undefined, so the ends are handled first.
    if (v >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The division index of a normalised value: trunc(38 x + 0.5), or -1 when
// that is not one of the 39 divisions.
int DivisionIndex(float division)
{
    const float a = 38.0f * division + 0.5f;
    // NaN fails both comparisons and so gives -1 as well. For valid input, 0.5 gives 19.5 and so
    // index 19, "1 bar", while 1.0 gives 38.5 and the last index, 38.
    if (!(a > -1.0f && a < static_cast<float>(Convertor::kNumberOfTempoDivisions)))
        return -1;
    return static_cast<int>(a);
}

bool ContainsIgnoringCase(const std::string& text, const char* token)
{
    const size_t n = std::char_traits<char>::length(token);
    if (n > text.size())
        return false;
    for (size_t start = 0; start + n <= text.size(); ++start) {
        size_t k = 0;
        // The casts matter: tolower is undefined for negative values, which a plain char can have
        // beyond ASCII.
        while (k < n
               && std::tolower(static_cast<unsigned char>(text[start + k]))
                      == std::tolower(static_cast<unsigned char>(token[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

// Replaces the first occurrence only. An empty search text would match at the start and insert
// there, so it is refused.
void ReplaceString(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
}

// Maps 0..1 onto -1..1 with 0.5 at zero; scaling to a larger unit is left to the caller.
double Convertor::ConvertNormalisedValueToPitchInCents(float x)
{
    return 2.0 * static_cast<double>(x) - 1.0;
}

int Convertor::ConvertNormalisedValueToVelocity(float x)
{
    // Truncates rather than rounds: 0.5 gives 63.5 and so 63, and only 1.0 reaches 127. Input is
    // not limited to 0..1.
    return TruncateToInt(x * 127.0f);
}

float Convertor::ConvertVelocityToNormalisedValue(unsigned int velocity)
{
    // The factor is 1/127, so 127 comes out as about 1.
    return static_cast<float>(velocity) * 0.007874016f;
}

float Convertor::ConvertMIDIKeyToFrequency(float key)
{
    // Equal temperament from key 69 at 440 Hz, the factor being 1/12: key 81 is one octave up and
    // gives 880 Hz. Fractional keys work too.
    return 440.0f * std::exp2((key - 69.0f) * 0.083333336f);
}

int Convertor::ConvertNormalisedValueToPreDelayInMsec(float x)
{
    // The cube gives finer control of short delays: 0.5 gives 125 ms and 1.0 gives 1000 ms.
    return TruncateToInt(x * x * x * 1000.0f);
}

int Convertor::ConvertNormalisedValueToRepeats(float x)
{
    // Spreads 0..1 over 1..8, with 8 reached only at 1.0; 0.5 gives floor(4.5) = 4.
    return TruncateToInt(std::floor(7.0f * x + 1.0f));
}

double Convertor::ConvertNormalisedValueToPitch(float x)
{
    static const double s_span = Defines::kMaxPitch - Defines::kMinPitch;
    const float a = static_cast<float>(static_cast<double>(x) * s_span);
    // Rounds the distance from the lowest pitch to the nearest whole number, halves away from
    // zero, so the result is the minimum plus whole steps.
    const float nearest = a >= 0.0f ? std::trunc(a + 0.5f) : std::trunc(a - 0.5f);
    return static_cast<double>(nearest) + Defines::kMinPitch;
}

float Convertor::ConvertTempoAndDivisionToRateInHertz(float tempo, float division)
{
    const int i = DivisionIndex(division);
    if (i < 0)
        return 0.0f;
    const float beats = tempo * 0.016666668f;
    // The integer division finds the row, and each row doubles the rate. At tempo 120 there are 2
    // beats a second: index 25 is row 8, factor 1, so 2 Hz; index 19 is row 6, factor 1/4, so 0.5
    // Hz. The neighbours of 25 give about 1.33 Hz dotted and 3 Hz triplet.
    const float straight = std::ldexp(1.0f, i / 3 - 8);
    switch (i % 3) {
    case 0:
        return beats * 0.6666667f * straight;  // dotted
    case 1:
        return beats * straight;
    default:
        return beats * 1.5f * straight;  // triplet
    }
}

void Convertor::ConvertTempoDivisionToString(float division, VString& out)
{
    const int i = DivisionIndex(division);
    out = i < 0 ? "ERROR!" : kDivisionNames[i];
}

float Convertor::ConvertTempoDivisionAsStringToFloat(const VString& text)
{
    std::string s(text.Buffer() != nullptr ? text.Buffer() : "");
    // The bracketed form goes first. Otherwise "1/4 (triplet)" would shrink to "1/4(t)", miss the
    // token "1/4T" and be read as straight.
    ReplaceString(s, "(triplet)", "t");
    ReplaceString(s, "triplet", "t");
    ReplaceString(s, "(dotted)", "d");
    ReplaceString(s, "dotted", "d");
    // Likewise "bars" before "bar", as a leftover "s" would part the number from its d or t.
    ReplaceString(s, "bars", " ");
    ReplaceString(s, "bar", " ");

    std::string compact;
    compact.reserve(s.size());
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact.push_back(c);

    for (const DivisionToken& t : kDivisionTokens)
        if (ContainsIgnoringCase(compact, t.token))
            return static_cast<float>(t.index) / 38.0f;
    return 0.0f;
}

// Above 0.5 the value moves toward the target, reaching it at amount 1: value 0.6, target 0 and
// amount 0.75 give c = 0.5 and 0.3. Below 0.5 it moves toward the mirrored point 1 - target: value
// 0.6, target 0.8 and amount 0.25 give 0.4.
float Convertor::ConvertNormalisedGraphValueToCompressedVariant(float value, float amount, float target)
{
    if (std::fabs(amount - 0.5f) < 1e-6f)
        return value;
    if (amount > 0.5f) {
        const float c = 2.0f * amount - 1.0f;
        return Clamp01(value + (target - value) * c);
    }
    const float c = 1.0f - 2.0f * amount;
    if (std::fabs(c) < 1e-6f)
        return value;
    if (std::fabs(target - 0.5f) >= 1e-6f)
        return Clamp01(value - (value + target - 1.0f) * c);  // toward 1 - target
    // A target of 0.5 is its own mirror image, so the value is pushed outward instead: 0.6 at
    // amount 0.25 becomes 0.65.
    return Clamp01(value - (target - value) * c);  // away from 0.5
}

float Convertor::ConvertNormalisedGraphValueToRandomisedVariant(float value, float amount)
{
    return ConvertNormalisedGraphValueToRandomisedVariant(value, amount, ms_randomiser);
}

// The amount sets both direction and reach: 0.75 raises the value by up to 0.5, 0.25 lowers it by
// up to 0.5. At 0.5 no random number is drawn, so the generator's sequence does not advance.
float Convertor::ConvertNormalisedGraphValueToRandomisedVariant(float value, float amount, Randomiser& random)
{
    if (std::fabs(amount - 0.5f) < 1e-6f)
        return value;
    const float d = 2.0f * amount - 1.0f;
    if (std::fabs(d) < 1e-6f)
        return value;
    const float r = std::fabs(d) * random.GetWhite(0.0f, 1.0f);
    return d > 0.0f ? Clamp01(value + r) : Clamp01(value - r);
}

// Without a step the answer is the middle, 0.5; without a track it is the step's raw value,
// unshaped and unlimited. The unnamed flag has no effect.
float Convertor::ConvertGraphValueToSynthesisVariant(const Step* step, const Track* track,
                                                     int graphItem, bool, Randomiser& random)
{
    if (step == nullptr)
        return 0.5f;
    const Step::EStepGraphItems item = static_cast<Step::EStepGraphItems>(graphItem);
    const float raw = step->GetGraphStatus(item);
    if (track == nullptr)
        return raw;
    // The scale amount shifts the value rather than multiplying it: 0.5 changes nothing, and raw
    // 0.6 with scale 0.4 gives 0.4. The limit comes before compression, so later stages start from
    // 0..1.
    float v = Clamp01(raw - 1.0f + 2.0f * track->GetScaleAmount(item));
    v = ConvertNormalisedGraphValueToCompressedVariant(v, track->GetCompressionAmount(item),
                                                       Step::GetCompressionTarget(item));
    return ConvertNormalisedGraphValueToRandomisedVariant(v, track->GetRandomisationAmount(item), random);
}
