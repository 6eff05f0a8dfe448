/*
 * Exercises the polyline and rectangle value types and the id-keyed collections that enumerate
 * them through the OVN8 interfaces. Both polylines and collections carry their own cursor: Reset
 * puts it before the first element, MoveNext advances it, and Current reads the element under it.
 * The tests pin down what Current gives outside the elements, how the cursor survives edits, and
 * which interface pointer QueryContract returns.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectionUtils.h"
#include "HostKit/Visual.h"
#include "OVN8/ContractName.h"

namespace CU = OVN8::CollectionUtils;

namespace {

void ExpectPoint(const OVN8::Point2d& point, double x, double y)
{
    EXPECT_EQ(point.x, x);
    EXPECT_EQ(point.y, y);
}

TEST(CollectionUtils, PolylineIndexCursor)
{
    CU::Polyline polyline(1, false, {{1, 2}, {3, 4}, {5, 6}});
    // Before the first MoveNext there is no current point, and (-1, -1) stands in for it.
    ExpectPoint(polyline.Current(), -1, -1);
    polyline.Reset();
    ExpectPoint(polyline.Current(), -1, -1);
    EXPECT_TRUE(polyline.MoveNext());
    ExpectPoint(polyline.Current(), 1, 2);
    EXPECT_TRUE(polyline.MoveNext());
    EXPECT_TRUE(polyline.MoveNext());
    ExpectPoint(polyline.Current(), 5, 6);
    EXPECT_FALSE(polyline.MoveNext());
    // A failed MoveNext leaves the cursor on the last point instead of moving past it.
    ExpectPoint(polyline.Current(), 5, 6);

    CU::Polyline empty(0, true, {});
    EXPECT_FALSE(empty.MoveNext());
    ExpectPoint(empty.Current(), -1, -1);
}

TEST(CollectionUtils, CopiesOfHostGeometry)
{
    // After two moves the host cursor is on the second point, so a copy that merely continued from
    // there would collect one point, not three.
    HostKit::VisualPolyline host("a", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}}, true, 4, true);
    host.MoveNext();
    host.MoveNext(); // the copy rewinds the host element first
    CU::Polyline copy(host);
    EXPECT_EQ(copy.GetKind(), 4);
    EXPECT_TRUE(copy.IsClosed());
    ASSERT_EQ(copy.GetPoints().size(), 3u);
    ExpectPoint(copy.GetPoints()[2], 0.9, 0.9);
    ExpectPoint(copy.Current(), -1, -1);

    const CU::Rectangle source(0.1, 0.2, 0.3, 0.4);
    // The cast selects construction through the interface; without it the ordinary copy
    // constructor would be chosen.
    const CU::Rectangle rectangle(static_cast<const OVN8::IRectangle&>(source));
    EXPECT_EQ(rectangle.GetRectangle().height, 0.4);
    // The result is an untyped pointer, so it has to equal the address of the interface base,
    // which is why the expected side is cast too.
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IRectangle>()),
              static_cast<const OVN8::IRectangle*>(&rectangle));
    EXPECT_EQ(rectangle.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()), nullptr);
    EXPECT_EQ(copy.QueryContract(OVN8::ContractName<OVN8::IPolyline>()), static_cast<const OVN8::IPolyline*>(&copy));
    EXPECT_EQ(copy.QueryContract(OVN8::ContractName<OVN8::IPropertiesGetter>()), nullptr);
}

// Rewinds the collection and lists the x of each rectangle in visiting order. The tests give every
// rectangle a distinct whole x, so the strings identify the entries.
std::vector<std::string> WalkRectangles(CU::RectangleCollection& collection)
{
    std::vector<std::string> order;
    collection.Reset();
    while (collection.MoveNext())
        order.push_back(std::to_string(static_cast<int>(collection.Current()->GetRectangle().x)));
    return order;
}

TEST(CollectionUtils, CollectionWalksIdsInByteOrder)
{
    CU::RectangleCollection collection;
    collection.Set("9", CU::Rectangle(9, 0, 0, 0));
    collection.Set("10", CU::Rectangle(10, 0, 0, 0));
    collection.Set("B", CU::Rectangle(66, 0, 0, 0));
    collection.Set("a", CU::Rectangle(97, 0, 0, 0));
    // Ids compare as bytes, not as numbers: '1' is 49, '9' is 57, 'B' is 66 and 'a' is 97, so "10"
    // comes before "9" and capitals before small letters.
    EXPECT_EQ(WalkRectangles(collection), (std::vector<std::string>{"10", "9", "66", "97"}));

    collection.Reset();
    EXPECT_EQ(collection.Current(), nullptr);
    while (collection.MoveNext()) {
    }
    ASSERT_NE(collection.Current(), nullptr);
    EXPECT_EQ(collection.Current()->GetRectangle().x, 97); // stays on the last

    collection.Set("9", CU::Rectangle(90, 0, 0, 0)); // replaces
    collection.Erase("B");
    // Erasing an id that is not present changes nothing.
    collection.Erase("absent");
    EXPECT_EQ(WalkRectangles(collection), (std::vector<std::string>{"10", "90", "97"}));
}

TEST(CollectionUtils, EmptyCollectionAndContracts)
{
    CU::PolylineCollection polylines;
    polylines.Reset();
    EXPECT_FALSE(polylines.MoveNext());
    EXPECT_EQ(polylines.Current(), nullptr);
    EXPECT_EQ(polylines.QueryContract(OVN8::ContractName<OVN8::IPolylineEnumerator>()),
              static_cast<OVN8::IPolylineEnumerator*>(&polylines));
    // The base contract resolves to the same enumerator pointer as the specific one.
    EXPECT_EQ(polylines.QueryContract(OVN8::ContractName<OVN8::IContract>()),
              static_cast<OVN8::IPolylineEnumerator*>(&polylines));
    EXPECT_EQ(polylines.QueryContract(OVN8::ContractName<OVN8::IRectangleEnumerator>()), nullptr);

    polylines.Set("z", CU::Polyline(0, true, {{1, 1}}));
    polylines.Set("k", CU::Polyline(0, true, {{2, 2}, {3, 3}}));
    polylines.Reset();
    ASSERT_TRUE(polylines.MoveNext());
    OVN8::IPolyline* first = polylines.Current();
    // The element has a cursor separate from that of the collection, so it is rewound before its
    // points are read.
    first->Reset();
    ASSERT_TRUE(first->MoveNext());
    ExpectPoint(first->Current(), 2, 2); // "k" before "z"

    // Erasing what the cursor stands on must not leave it dangling.
    ASSERT_TRUE(polylines.MoveNext());
    polylines.Erase("z");
    // The cursor stood on "z", the last entry, so nothing follows once it is gone; after a Reset
    // only "k" is visited.
    EXPECT_FALSE(polylines.MoveNext());
    polylines.Reset();
    EXPECT_TRUE(polylines.MoveNext());
    EXPECT_FALSE(polylines.MoveNext());
}

} // namespace
