/*
 * Checks what the visual primitives answer through the interfaces a host sees: properties by name
 * and type, contracts by name, the cursors of polylines and rectangle enumerators, and the bytes
 * of a mask. The tests build a primitive, then read it through an interface reference or a queried
 * contract. GetValue's answers run through several tests: 0 for success, 5 for an absent name, 7
 * for a value of another type, 10 for a null argument and 11 for a text buffer that is missing or
 * too small.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostKit/Properties.h"
#include "OVN8/ContractName.h"
#include "VisualPrimitives.h"

namespace VP = OVN8::VisualPrimitives;

namespace {

// One value of each type the bag is asked for. The types are spelled out because a lookup doesn't
// convert: "count" asked for as a double is refused, not widened.
VP::Properties SampleProperties()
{
    return {{"id", std::string("abcde")}, {"count", int32_t{7}}, {"alive", true}, {"ratio", 0.25}};
}

TEST(PropertyBag, AnswersByNameAndType)
{
    VP::Rectangle rectangle(0, 0, 1, 1, SampleProperties());
    OVN8::IPropertiesGetter& bag = rectangle;
    // The type of the out pointer picks the GetValue overload and so decides which type is asked
    // for.
    int32_t i = 0;
    bool b = false;
    double d = 0;
    uint32_t length = 64;
    char text[64] = {};
    const struct {
        const char* call;
        std::function<int32_t()> run;
        int32_t answer;
    } cases[] = {
        {"int ok", [&] { return bag.GetValue("count", &i); }, 0},
        {"bool ok", [&] { return bag.GetValue("alive", &b); }, 0},
        {"double ok", [&] { return bag.GetValue("ratio", &d); }, 0},
        {"text ok", [&] { return bag.GetValue("id", text, &length); }, 0},
        {"int absent", [&] { return bag.GetValue("missing", &i); }, 5},
        {"bool absent", [&] { return bag.GetValue("missing", &b); }, 5},
        {"double absent", [&] { return bag.GetValue("missing", &d); }, 5},
        {"text absent", [&] { return bag.GetValue("missing", text, &length); }, 5},
        {"int as double", [&] { return bag.GetValue("count", &d); }, 7},
        {"double as int", [&] { return bag.GetValue("ratio", &i); }, 7},
        {"text as bool", [&] { return bag.GetValue("id", &b); }, 7},
        {"int as text", [&] { return bag.GetValue("count", text, &length); }, 7},
        {"null name", [&] { return bag.GetValue(nullptr, &i); }, 10},
        {"null int", [&] { return bag.GetValue("count", static_cast<int32_t*>(nullptr)); }, 10},
        {"null bool", [&] { return bag.GetValue("alive", static_cast<bool*>(nullptr)); }, 10},
        {"null double", [&] { return bag.GetValue("ratio", static_cast<double*>(nullptr)); }, 10},
        {"null text name", [&] { return bag.GetValue(nullptr, text, &length); }, 10},
        {"null length", [&] { return bag.GetValue("id", text, nullptr); }, 10},
    };
    // The calls run here, in table order and on shared variables. The successful ones come first.
    for (const auto& [call, run, answer] : cases)
        EXPECT_EQ(run(), answer) << call;
    // Checked after the failing calls too, so these values also show that a refused call leaves
    // its output alone.
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 0.25);
    EXPECT_STREQ(text, "abcde");
}

TEST(PropertyBag, TextTakesTwoCalls)
{
    VP::Polyline polyline(0, true, {}, SampleProperties());
    OVN8::IPropertiesGetter& bag = polyline;

    uint32_t length = 0;
    // A null buffer with length 0 asks for the size: five characters and the terminator make 6.
    EXPECT_EQ(bag.GetValue("id", nullptr, &length), 11);
    EXPECT_EQ(length, 6u);

    char small[5];
    std::memset(small, 'x', sizeof small);
    // Room for the characters but not for the terminator. The text is refused whole rather than
    // cut short, and the length again comes back as 6.
    length = 5;
    EXPECT_EQ(bag.GetValue("id", small, &length), 11);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(small, 5), "xxxxx"); // nothing written

    // Sized by the length the refused call left behind, so the text fits exactly.
    std::vector<char> buffer(length, 'x');
    EXPECT_EQ(bag.GetValue("id", buffer.data(), &length), 0);
    EXPECT_EQ(length, 6u);
    // The explicit length of 6 keeps the terminator in the comparison; without it the expected
    // string would stop at "abcde".
    EXPECT_EQ(std::string(buffer.data(), 6), std::string("abcde\0", 6));

    // Values given as const char* are readable as text. A null one is answered with 7, like a
    // value of another type, and not with 5.
    VP::Rectangle literal(0, 0, 1, 1, {{"id", "xy"}, {"none", static_cast<const char*>(nullptr)}});
    char small3[3];
    // Two characters and the terminator, an exact fit.
    length = 3;
    EXPECT_EQ(static_cast<OVN8::IPropertiesGetter&>(literal).GetValue("id", small3, &length), 0);
    EXPECT_STREQ(small3, "xy");
    EXPECT_EQ(static_cast<OVN8::IPropertiesGetter&>(literal).GetValue("none", small3, &length), 7);
}

TEST(VisualPrimitives, ContractAnswers)
{
    VP::Rectangle rectangle(0, 0, 1, 1);
    VP::Polyline polyline(0, false, {{0, 0}});
    VP::Mask mask(1, 1, std::vector<uint8_t>{1});
    VP::RectangleEnumerator enumerator;

    // The two interfaces sit at different addresses within one object. QueryContract returns an
    // untyped pointer, so each answer has to be compared with the pointer cast to exactly the
    // interface asked for.
    const void* rectangleSelf = static_cast<OVN8::IRectangle*>(&rectangle);
    const void* rectangleBag = static_cast<OVN8::IPropertiesGetter*>(&rectangle);
    // The common base contract is answered with the primary interface, not with the bag.
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IContract>()), rectangleSelf);
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IRectangle>()), rectangleSelf);
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()), rectangleBag);
    EXPECT_NE(rectangleSelf, rectangleBag);
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IPolyline>()), nullptr);
    EXPECT_EQ(rectangle.QueryContract(nullptr), nullptr);
    // Names must match in full; one that only resembles a contract name gets null.
    EXPECT_EQ(rectangle.QueryContract("N4OVN810IRectangleX"), nullptr);
    // The bag leads back to the primitive.
    OVN8::IPropertiesGetter& bag = rectangle;
    EXPECT_EQ(bag.QueryContract(OVN8::ContractName<OVN8::IRectangle>()), rectangleSelf);
    EXPECT_EQ(OVN8::QueryAs<OVN8::IRectangle>(&bag), &rectangle);

    EXPECT_EQ(polyline.QueryContract(OVN8::ContractName<OVN8::IPolyline>()), static_cast<OVN8::IPolyline*>(&polyline));
    EXPECT_EQ(polyline.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()),
              static_cast<OVN8::IPropertiesGetter*>(&polyline));
    EXPECT_EQ(polyline.QueryContract(OVN8::ContractName<OVN8::IRectangle>()), nullptr);
    EXPECT_EQ(mask.QueryContract(OVN8::ContractName<OVN8::IMask>()), static_cast<OVN8::IMask*>(&mask));
    EXPECT_EQ(mask.QueryContract(OVN8::ContractName<OVN8::IContract>()), static_cast<OVN8::IMask*>(&mask));
    EXPECT_EQ(mask.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()),
              static_cast<OVN8::IPropertiesGetter*>(&mask));

    EXPECT_EQ(enumerator.QueryContract(OVN8::ContractName<OVN8::IRectangleEnumerator>()),
              static_cast<OVN8::IRectangleEnumerator*>(&enumerator));
    EXPECT_EQ(enumerator.QueryContract(OVN8::ContractName<OVN8::IContract>()),
              static_cast<OVN8::IRectangleEnumerator*>(&enumerator));
    // The enumerator itself has no properties; only its rectangles do.
    EXPECT_EQ(enumerator.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()), nullptr);
}

TEST(VisualPrimitives, PolylineCursor)
{
    VP::Polyline polyline(2, true, {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}});
    EXPECT_EQ(polyline.GetKind(), 2);
    EXPECT_TRUE(polyline.IsClosed());
    auto expectPoint = [&](double x, double y) {
        const OVN8::Point2d point = polyline.Current();
        EXPECT_EQ(point.x, x);
        EXPECT_EQ(point.y, y);
    };
    expectPoint(-1.0, -1.0); // a new polyline starts before its first point
    // Moves onto the first point so that the Reset below has something to undo.
    EXPECT_TRUE(polyline.MoveNext());
    polyline.Reset();
    expectPoint(-1.0, -1.0);
    EXPECT_TRUE(polyline.MoveNext());
    expectPoint(0.1, 0.2);
    EXPECT_TRUE(polyline.MoveNext());
    EXPECT_TRUE(polyline.MoveNext());
    expectPoint(0.5, 0.6);
    // Running past the end leaves the cursor on the last point, however often it is tried.
    EXPECT_FALSE(polyline.MoveNext());
    expectPoint(0.5, 0.6);
    EXPECT_FALSE(polyline.MoveNext());

    // With no points the cursor can never leave its starting place, so Current keeps answering -1,
    // -1.
    VP::Polyline empty(0, false, {});
    EXPECT_FALSE(empty.MoveNext());
    const OVN8::Point2d none = empty.Current();
    EXPECT_EQ(none.x, -1.0);
    EXPECT_EQ(none.y, -1.0);
}

TEST(VisualPrimitives, RectangleEnumeratorCursor)
{
    VP::RectangleEnumerator empty;
    // Before the first rectangle the answer is null, where a polyline gives the point -1, -1.
    EXPECT_EQ(empty.Current(), nullptr);
    EXPECT_FALSE(empty.MoveNext());
    EXPECT_EQ(empty.Current(), nullptr);

    VP::RectangleEnumerator two;
    // The argument is a temporary that is gone after this statement, so the enumerator has to hold
    // a rectangle of its own.
    two.Add(VP::Rectangle(1, 2, 3, 4));
    two.Add(VP::Rectangle(5, 6, 7, 8, {{"id", std::string("b")}}));
    EXPECT_EQ(two.Current(), nullptr);
    ASSERT_TRUE(two.MoveNext());
    EXPECT_EQ(two.Current()->GetRectangle().x, 1);
    ASSERT_TRUE(two.MoveNext());
    const OVN8::Rect second = two.Current()->GetRectangle();
    EXPECT_EQ(second.x, 5);
    EXPECT_EQ(second.y, 6);
    EXPECT_EQ(second.width, 7);
    EXPECT_EQ(second.height, 8);
    EXPECT_FALSE(two.MoveNext());
    EXPECT_EQ(two.Current()->GetRectangle().x, 5); // stays on the last
    // Goes from the rectangle interface to the bag of the same object, which shows that the
    // properties came along through Add.
    auto* bag = OVN8::QueryAs<OVN8::IPropertiesGetter>(two.Current());
    ASSERT_NE(bag, nullptr);
    uint32_t length = 0;
    // 11 means the name was found and only the buffer is missing; a lost property would answer 5.
    EXPECT_EQ(bag->GetValue("id", nullptr, &length), 11);
    two.Reset();
    EXPECT_EQ(two.Current(), nullptr);

    // The way a host reads it.
    HostKit::RecordingArgs args;
    // The cursor was put back just above, so both rectangles lie ahead of it.
    EXPECT_EQ(args.SetRectangleArray("EventRegion", &two), 0);
    const auto& rectangles = args.Get<HostKit::RectangleList>("EventRegion").rectangles;
    ASSERT_EQ(rectangles.size(), 2u);
    EXPECT_EQ(rectangles[1].height, 8);
}

TEST(VisualPrimitives, MaskHoldsExactlyItsBytes)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // Width times height, 3 * 2 = 6 bytes, are copied; the differing pointer below proves the
    // copy.
    VP::Mask copied(3, 2, bytes);
    EXPECT_EQ(copied.GetSize().width, 3u);
    EXPECT_EQ(copied.GetSize().height, 2u);
    ASSERT_NE(copied.GetData(), nullptr);
    EXPECT_NE(copied.GetData(), bytes);
    EXPECT_EQ(std::vector<uint8_t>(copied.GetData(), copied.GetData() + 6), std::vector<uint8_t>(bytes, bytes + 6));

    // 0 * 5 needs no bytes, so null data is accepted here, while the 2 by 2 mask at the end of
    // this test throws for it. The height is kept although the mask is empty.
    VP::Mask empty(0, 5, nullptr);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize().height, 5u);

    std::vector<uint8_t> owned{9, 8};
    // Taken before the move, since the vector can't be asked for it afterwards. Finding the same
    // address in the mask shows that the storage was taken over, not copied.
    const uint8_t* storage = owned.data();
    VP::Mask taken(2, 1, std::move(owned));
    EXPECT_EQ(taken.GetData(), storage);
    // One byte is given where 2 * 2 = 4 are needed.
    EXPECT_THROW(VP::Mask(2, 2, std::vector<uint8_t>{1}), std::invalid_argument);
    EXPECT_THROW(VP::Mask(2, 2, static_cast<const uint8_t*>(nullptr)), std::invalid_argument);
}

} // namespace
