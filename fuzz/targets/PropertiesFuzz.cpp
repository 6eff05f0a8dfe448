// Random sequences of property operations, visual elements and frames on one detector:
// every call answers one of its documented results and every frame is released once.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "FuzzDetector.h"
#include "FuzzInput.h"
#include "Properties/PropertyTable.h"

namespace {

using Fuzz::Fail;
using Fuzz::FuzzInput;

// Near misses of the declared names, and texts beside the declared choices.
const char* const kOtherNames[] = {"country_0", "country_6", ""};
const char* const kOtherTexts[] = {
    "Russia", "Russia;Belarus", "GPU0", "GPU1", "GPU", "GPU 1", "UAE", "Belize", "3-", "-2", "-", "0:1", "1:0", ""};

// Every declared choice and text default.
const std::vector<std::string>& DeclaredTexts()
{
    // Built on the first call and kept for the whole run, so the reference handed out stays valid.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (const auto& property : LprVimora::PropertyTable()) {
            for (const auto& choice : property.choices)
                all.emplace_back(choice.text);
            // get_if answers null when the default holds another type, so flags and numbers are
            // skipped.
            if (const auto* text = std::get_if<std::string_view>(&property.defaultValue))
                all.emplace_back(*text);
        }
        return all;
    }();
    return texts;
}

std::string AnyName(FuzzInput& in)
{
    const auto table = LprVimora::PropertyTable();
    // One pick spans three ranges. With 40 properties and the 3 other names it covers 44 values: 0
    // to 39 give a declared name, 40 to 42 an other name, and 43 free text from the input. Free
    // text may hold a zero byte, where c_str() readers stop.
    uint32_t pick = in.Pick(static_cast<uint32_t>(table.size() + std::size(kOtherNames) + 1));
    if (pick < table.size())
        return std::string(table[pick].name);
    pick -= static_cast<uint32_t>(table.size());
    return pick < std::size(kOtherNames) ? kOtherNames[pick] : in.Text(24);
}

std::string AnyText(FuzzInput& in)
{
    const auto& declared = DeclaredTexts();
    uint32_t pick = in.Pick(static_cast<uint32_t>(declared.size() + std::size(kOtherTexts) + 1));
    if (pick < declared.size())
        return declared[pick];
    pick -= static_cast<uint32_t>(declared.size());
    return pick < std::size(kOtherTexts) ? kOtherTexts[pick] : in.Text(64);
}

double AnyDouble(FuzzInput& in)
{
    // Picks 3 and 4 both reach the default, which gives ordinary values from -327.68 to 327.67.
    // Case 2 takes raw bits, so it can also yield NaN, infinities and denormals.
    switch (in.Pick(5)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity() * (in.Bool() ? 1 : -1);
    case 2:
        return in.Take<double>();
    default:
        return static_cast<double>(in.Take<int16_t>()) / 100.0;
    }
}

// How an element answers for its "id".
enum class IdAnswer { Proper, Missing, Empty, Huge, NotTerminated, ChangesLength, RefusesSecond, Count };

// A host element whose property bag misbehaves as the input says. It writes exactly as
// many bytes as the plug-in offers, so a too small buffer is caught.
class FuzzElement final : public OVN8::IPolyline, public OVN8::IPropertiesGetter {
public:
    // Members are initialised in the order they are declared, which is also the order the input is
    // read in. Reordering them changes what saved corpus inputs mean.
    explicit FuzzElement(FuzzInput& in)
        : id(in.Text(16)), idAnswer(static_cast<IdAnswer>(in.Pick(static_cast<uint32_t>(IdAnswer::Count)))),
          hasGetter(in.Pick(8) != 0), aliveAnswer(in.Pick(4)), kind(in.Take<int8_t>()), closed(in.Bool())
    {
        // Braced initialisers are evaluated left to right, so x is always read from the input
        // before y.
        const uint32_t count = in.Pick(12);
        for (uint32_t i = 0; i < count; ++i)
            points.push_back({AnyDouble(in), AnyDouble(in)});
    }

    const void* QueryContract(const char* typeName) const override
    {
        // Without the getter a query for IPropertiesGetter answers null. That is one pick in
        // eight, and also what an exhausted input gives, since it reads as 0.
        if (hasGetter)
            return OVN8::QueryAnswer<OVN8::IPolyline, OVN8::IPropertiesGetter>(this, typeName);
        return OVN8::QueryAnswer<OVN8::IPolyline>(this, typeName);
    }
    // Both bases bring their own IContract, and this one override serves the two. The cast to
    // const selects the other overload; without it the call would recurse forever.
    void* QueryContract(const char* typeName) override
    {
        return const_cast<void*>(static_cast<const FuzzElement*>(this)->QueryContract(typeName));
    }

    // The cursor moves on even past the end, which is why Current checks both bounds.
    bool MoveNext() override { return ++cursor < static_cast<int>(points.size()); }
    OVN8::Point2d Current() const override
    {
        return cursor >= 0 && cursor < static_cast<int>(points.size()) ? points[cursor] : OVN8::Point2d{0, 0};
    }
    void Reset() override { cursor = -1; }
    int32_t GetKind() const override { return kind; }
    bool IsClosed() const override { return closed; }

    // Follows the two-call protocol. For the id "gate" needed is 5: a null or shorter buffer gets
    // 11 and *length = 5, and a second call with 5 bytes copies 4, adds the terminator and answers
    // 0.
    int32_t GetValue(const char* name, char* buffer, uint32_t* length) override
    {
        if (name == nullptr || length == nullptr)
            return 10;
        if (std::strcmp(name, "id") != 0 || idAnswer == IdAnswer::Missing)
            return 5;
        // Never reset, so an element that misbehaves from the second call on keeps doing so when
        // it is walked again.
        ++idCalls;
        std::string answer = id;
        bool terminate = true;
        uint32_t needed = static_cast<uint32_t>(answer.size() + 1);
        switch (idAnswer) {
        case IdAnswer::Empty:
            // Claims that no room is needed, though id itself may hold text; with *length 0 and a
            // buffer nothing is written.
            needed = 0;
            break;
        case IdAnswer::Huge:
            // Any smaller buffer is refused with 11, so a caller has to cope with a length it
            // cannot reasonably allocate.
            needed = std::numeric_limits<uint32_t>::max();
            break;
        case IdAnswer::NotTerminated:
            terminate = false;
            // Leaves the terminator out of the length as well, so the reader must bound the text
            // by the length and not search for a zero.
            needed = static_cast<uint32_t>(answer.size());
            break;
        case IdAnswer::ChangesLength:
            // needed keeps the first length while the text grows. The id "ab" asks for 3 bytes,
            // then becomes "abab-longer", and a 3 byte buffer receives "aba" with no terminator.
            if (idCalls > 1)
                answer += answer + "-longer";
            break;
        case IdAnswer::RefusesSecond:
            if (idCalls > 1)
                return 6;
            break;
        default:
            break;
        }
        if (buffer == nullptr || *length < needed) {
            *length = needed;
            return 11;
        }
        const size_t written = std::min<size_t>(answer.size(), *length);
        std::memcpy(buffer, answer.data(), written);
        if (terminate && written < *length)
            buffer[written] = '\0';
        return 0;
    }
    int32_t GetValue(const char*, int32_t*) override { return 5; }
    int32_t GetValue(const char* name, bool* out) override
    {
        if (name == nullptr || out == nullptr || std::strcmp(name, "is_alive") != 0)
            return 5;
        // 0 refuses the property, 1 answers false, and 2 and 3 answer true.
        if (aliveAnswer == 0)
            return 5;
        *out = aliveAnswer != 1;
        return 0;
    }
    int32_t GetValue(const char*, double*) override { return 5; }

private:
    std::string id;
    IdAnswer idAnswer;
    bool hasGetter;
    uint32_t aliveAnswer;
    int32_t kind;
    bool closed;
    std::vector<OVN8::Point2d> points;
    int cursor = -1;
    int idCalls = 0;
};

class FuzzElements final : public OVN8::IPolylineEnumerator {
public:
    explicit FuzzElements(FuzzInput& in)
    {
        const uint32_t count = in.Pick(6);
        // One pick in eight leaves a null entry, which Current later hands out as it is.
        for (uint32_t i = 0; i < count; ++i)
            elements.push_back(in.Pick(8) == 0 ? nullptr : std::make_unique<FuzzElement>(in));
    }
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::IPolylineEnumerator>(this, typeName);
    }
    bool MoveNext() override { return ++cursor < static_cast<int>(elements.size()); }
    OVN8::IPolyline* Current() override
    {
        return cursor >= 0 && cursor < static_cast<int>(elements.size()) ? elements[cursor].get() : nullptr;
    }
    void Reset() override { cursor = -1; }

private:
    std::vector<std::unique_ptr<FuzzElement>> elements;
    int cursor = -1;
};

void Expect(bool holds, const char* what)
{
    if (!holds)
        Fail(what);
}

bool SetterResult(int32_t result)
{
    // 11, the element's answer for a short buffer, is not accepted, so a setter that passes it on
    // counts as a finding.
    return result == 0 || result == 5 || result == 6 || result == 10;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The detector outlives each input and Forget drops only what was recorded. Properties and
    // elements set by earlier inputs still apply, so a finding may depend on the inputs before it.
    static Fuzz::FuzzDetector fixture;
    fixture.Forget();
    auto& detector = *fixture.detector;
    FuzzInput in(data, size);
    // The step limit bounds the time spent on one input, and the loop ends sooner once the bytes
    // run out.
    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        switch (in.Pick(7)) {
        case 0:
            Expect(SetterResult(detector.SetValue(AnyName(in).c_str(), in.Bool())), "bool setter result");
            break;
        case 1:
            Expect(SetterResult(detector.SetValue(AnyName(in).c_str(), in.Take<int32_t>())), "int setter result");
            break;
        case 2:
            Expect(SetterResult(detector.SetValue(AnyName(in).c_str(), AnyDouble(in))), "double setter result");
            break;
        case 3: {
            // Separate statements read the name before the text, whatever order the compiler
            // evaluates call arguments in.
            const std::string name = AnyName(in);
            const std::string text = AnyText(in);
            Expect(SetterResult(detector.SetValue(name.c_str(), text.c_str())), "text setter result");
            break;
        }
        case 4: {
            const std::string name = AnyName(in);
            // The elements die at the end of this block, before any later frame, so the detector
            // must copy what it needs during the call.
            FuzzElements elements(in);
            Expect(SetterResult(detector.SetVisualElement(name.c_str(), &elements)), "visual element result");
            break;
        }
        default: {
            // Picks 5 and 6 both land here. Sizes run from 16x16 to 655x495, odd ones included,
            // and Frame itself aborts if the buffer was not released exactly once.
            const int32_t result =
                fixture.Frame(static_cast<int32_t>(16 + in.Pick(640)), static_cast<int32_t>(16 + in.Pick(480)));
            Expect(result == 0 || result == 4, "frame result");
            break;
        }
        }
    }
    return 0;
}
