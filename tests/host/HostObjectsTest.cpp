/*
 * Checks the objects the host hands to a plug-in (frame buffers, events, target lists and
 * polylines) and the HTML report it writes from plate events. The objects are used as a plug-in
 * would use them, through interface queries, reference counts and numeric result codes. Events go
 * from the factory to the plug-in and, once committed, as records to a handler; Collect then frees
 * those that are settled. The report tests write into temporary folders and search the resulting
 * page for pieces of text.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "HostBuffers.h"
#include "HostEvents.h"
#include "HostRun.h"
#include "HostTargets.h"
#include "Report.h"
#include "Visual.h"

namespace {

OvnHost::FramePtr Gradient(int width, int height, uint64_t time)
{
    auto frame = std::make_shared<OvnHost::Frame>();
    frame->Allocate(width, height);
    frame->timeMs = time;
    // The values wrap around at 256, but neighbours differ, so a shifted pixel or row shows up in
    // a comparison. U rises while V falls, which makes swapped chroma planes visible too.
    for (size_t i = 0; i < frame->y.size(); ++i)
        frame->y[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < frame->u.size(); ++i) {
        frame->u[i] = static_cast<uint8_t>(i * 3);
        frame->v[i] = static_cast<uint8_t>(200 - i);
    }
    return frame;
}

TEST(HostObjects, Nv12FrameHoldsPitchedLumaThenInterleavedChroma)
{
    const auto frame = Gradient(70, 6, 1234);
    auto* buffer = new OvnHost::Nv12FrameBuffer(*frame);
    // The query must lead back to the same object, only seen through the wider interface.
    auto* composite = OVN8::QueryAs<OVN8::MFF::ICompositeBuffer2>(static_cast<OVN8::MFF::IMultimediaBuffer*>(buffer));
    ASSERT_EQ(composite, buffer);
    EXPECT_EQ(composite->GetTimeStamp(), 1234u);
    // A row may be longer than the 70 visible pixels, so rows have to be addressed by the pitch
    // and not by the width.
    const int pitch = composite->GetPitch();
    ASSERT_GE(pitch, 70);
    const uint8_t* data = composite->GetData();
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(data[row * pitch + x], frame->y[static_cast<size_t>(row * 70 + x)]) << row << "," << x;
    // Chroma starts after all six luma rows, padding included. Its three rows use the same pitch,
    // each with 35 pairs, U at the even bytes and V at the odd ones.
    const uint8_t* chroma = data + pitch * 6;
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 35; ++x) {
            ASSERT_EQ(chroma[row * pitch + 2 * x], frame->u[static_cast<size_t>(row * 35 + x)]);
            ASSERT_EQ(chroma[row * pitch + 2 * x + 1], frame->v[static_cast<size_t>(row * 35 + x)]);
        }
    EXPECT_EQ(OVN8::QueryAs<OVN8::MFF::IPlanarBuffer>(static_cast<OVN8::MFF::IMultimediaBuffer*>(buffer)), nullptr);
    buffer->Release();
}

TEST(HostObjects, PlanarBufferSharesTheFrameUntilItsLastRelease)
{
    const auto frame = Gradient(9, 5, 77); // odd sizes round the chroma up
    auto* buffer = new OvnHost::PlanarFrameBuffer(frame);
    // One reference is the test's own and one the buffer's. The buffer shares the frame instead of
    // copying it, which is why GetY below must return the frame's own address.
    EXPECT_EQ(frame.use_count(), 2);
    EXPECT_EQ(buffer->GetStrideU(), 5);
    // Nine by five pixels give chroma of 5 by 3, so 15 bytes.
    EXPECT_EQ(buffer->GetSizeV(), 15u);
    EXPECT_EQ(buffer->GetY(), frame->y.data());
    buffer->AddRef();
    buffer->Release();
    EXPECT_EQ(frame.use_count(), 2);
    buffer->Release();
    EXPECT_EQ(frame.use_count(), 1);
}

TEST(HostObjects, CommittedEventsReachTheHandlerWithTheirPropertiesAndTargets)
{
    std::vector<OvnHost::EventRecord> committed;
    OvnHost::EventFactory factory([&](OvnHost::EventRecord&& record) { committed.push_back(std::move(record)); },
                                  nullptr);
    EXPECT_EQ(OVN8::QueryAs<OVN8::Statistics::ISink>(&factory), nullptr);

    auto* plate = factory.CreateEvent(nullptr, "plateRecognized", 5000, 0);
    auto* args = plate->GetArgsAdjuster();
    EXPECT_EQ(args->SetValue("ObjectId", int32_t{7}), 0);
    EXPECT_EQ(args->SetValue("Json", "{\"Direction\":1}"), 0);
    EXPECT_EQ(args->SetValue("Speed", 1.5), 0);
    EXPECT_EQ(args->SetValue("Flag", true), 0);
    // A null name is refused with a code other than 0, and the event remains usable: the values
    // set before it still arrive.
    EXPECT_EQ(args->SetValue(nullptr, int32_t{1}), 10);
    plate->Commit();
    plate->Commit(); // a second commit is not a second event

    auto* dropped = factory.CreateEvent(nullptr, "plateUnrecognized", 5000, 0);
    // A cancelled event is settled as well, but never reaches the handler.
    dropped->Cancel();

    OvnHost::HostTargetEnumeratorFactory targets;
    auto* list = targets.CreateTargetEnumerator(6000);
    auto* target = list->AddTarget();
    const double xywh[] = {0.1, 0.2, 0.3, 0.4};
    target->SetRectangle(xywh);
    static_cast<OVN8::Analytics::IEventArgsAdjuster*>(target)->SetValue("ObjectId", int32_t{3});
    auto* listEvent = factory.CreateTargetsEvent(nullptr, "TargetList", 6000);
    EXPECT_EQ(listEvent->GetArgsAdjuster()->SetMultimediaBuffer("TargetList", list), 0); // takes the list
    listEvent->Commit();
    EXPECT_EQ(factory.OpenEvents(), 0);
    // The records were moved out to the handler at commit, so they can still be read after this;
    // the event pointers above must not be used any more.
    factory.Collect();

    // The plate and the target list. Neither the second commit nor the cancelled event adds a
    // record.
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_EQ(committed[0].name, "plateRecognized");
    EXPECT_EQ(committed[0].time, 5000u);
    EXPECT_EQ(committed[0].properties["ObjectId"].asInt(), 7);
    EXPECT_EQ(committed[0].properties["Json"].asString(), "{\"Direction\":1}");
    EXPECT_DOUBLE_EQ(committed[0].properties["Speed"].asDouble(), 1.5);
    EXPECT_TRUE(committed[0].properties["Flag"].asBool());
    EXPECT_TRUE(committed[1].targetsEvent);
    ASSERT_EQ(committed[1].targets.size(), 1u);
    EXPECT_DOUBLE_EQ(committed[1].targets[0]["rect"][3].asDouble(), 0.4);
    EXPECT_EQ(committed[1].targets[0]["properties"]["ObjectId"].asInt(), 3);
}

TEST(HostObjects, CollectFreesSettledEventsAndKeepsTheOnesThePlugInStillHolds)
{
    std::vector<std::string> committed;
    OvnHost::EventFactory factory([&](OvnHost::EventRecord&& record) { committed.push_back(record.name); }, nullptr);
    auto* held = factory.CreateEvent(nullptr, "held", 1, 0);
    factory.CreateEvent(nullptr, "done", 1, 0)->Commit();
    factory.CreateEvent(nullptr, "dropped", 1, 0)->Cancel();
    // Only the held event is open, as both commit and cancel settle an event.
    EXPECT_EQ(factory.OpenEvents(), 1);

    factory.Collect();
    const auto kept = factory.Events();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], held);
    // The pointer has to survive Collect, because a plug-in may go on filling in an event long
    // after others are done.
    EXPECT_EQ(held->GetArgsAdjuster()->SetValue("ObjectId", int32_t{4}), 0);
    held->Commit();
    EXPECT_EQ(committed, (std::vector<std::string>{"done", "held"}));
    EXPECT_EQ(factory.OpenEvents(), 0);
    factory.Collect();
    EXPECT_TRUE(factory.Events().empty());
}

TEST(HostObjects, PolylineElementsAnswerIdsWithTheTwoCallProtocol)
{
    OvnHost::PolylineList list({{{0, 0}, {1, 0}, {1, 1}}, {{0.5, 0.5}, {0.6, 0.6}, {0.5, 0.7}}});
    std::vector<std::string> ids;
    auto* elements = list.Elements();
    elements->Reset();
    while (elements->MoveNext()) {
        auto* getter = OVN8::QueryAs<OVN8::IPropertiesGetter>(elements->Current());
        ASSERT_NE(getter, nullptr);
        // The first call passes no buffer, returns 11 and reports the length needed; the second
        // fills a buffer of that length and returns 0.
        uint32_t length = 0;
        ASSERT_EQ(getter->GetValue("id", nullptr, &length), 11);
        std::string id(length, '\0');
        ASSERT_EQ(getter->GetValue("id", id.data(), &length), 0);
        // Going through c_str() cuts the text at its first zero byte, so a terminator counted in
        // the length does not end up in the id.
        ids.push_back(id.c_str());
        bool alive = false;
        EXPECT_EQ(getter->GetValue("is_alive", &alive), 0);
        EXPECT_TRUE(alive);
    }
    // Ids sort in the order the host gave the polygons.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_LT(ids[0], ids[1]);
}

TEST(HostObjects, ReportEscapesTextsAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    OvnHost::PlateEvent event;
    event.name = "plateRecognized";
    event.time = 1'700'000'000'000ULL;
    event.document["Direction"] = 2;
    event.document["SpeedKmph"] = 51.25;
    event.document["VehicleBrand"] = "A&B";
    event.document["VehicleClass"] = 3;
    event.document["Hypotheses"][0]["PlateFull"] = "<b>X1</b>";
    event.document["Hypotheses"][0]["PlateCountry"] = "Spain";
    event.plateCrop = "p.jpg";
    OvnHost::PlateEvent checked = event;
    checked.scored = true;
    checked.truthText = "BX1B"; // the letters and digits of the text read
    // Scored but without a truth text, which the report has to show as "no vehicle".
    OvnHost::PlateEvent stray = event;
    stray.scored = true;
    OvnHost::WriteReport(folder / "report", folder / "report/crops", {event, checked, stray}, "run",
                         {"score: <1 of 2>", "vehicle AB12: no event"});
    std::ifstream page(folder / "report/index.html");
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("&lt;b&gt;X1&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>X1"), std::string::npos);
    EXPECT_NE(html.find("A&amp;B"), std::string::npos);
    EXPECT_NE(html.find("Class 3,"), std::string::npos) << "an integer shown as a real number";
    EXPECT_NE(html.find("outgoing"), std::string::npos);
    // The speed is shown with one decimal: 51.25 becomes 51.2.
    EXPECT_NE(html.find("51.2 km/h"), std::string::npos);
    // The crops folder is passed as a full path, but the page has to refer to it relative to
    // itself, so that the report can be moved together with its crops.
    EXPECT_NE(html.find("src=\"crops/p.jpg\""), std::string::npos);
    EXPECT_NE(html.find("2023-11-14 22:13:20.000"), std::string::npos);
    // Columns nobody fills are left out: one channel only.
    EXPECT_EQ(html.find("<th>Channel</th>"), std::string::npos);
    EXPECT_NE(html.find("<th>Vehicle</th>"), std::string::npos);
    EXPECT_NE(html.find("<th>Truth</th>"), std::string::npos);
    EXPECT_NE(html.find("BX1B &#10003;"), std::string::npos);
    EXPECT_NE(html.find("no vehicle"), std::string::npos);
    EXPECT_NE(html.find("<li>score: &lt;1 of 2&gt;</li>"), std::string::npos);
    EXPECT_NE(html.find("<li>vehicle AB12: no event</li>"), std::string::npos);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "report"))
        ++files;
    // Just index.html. The crops folder would count here too, so writing the report must not
    // create it.
    EXPECT_EQ(files, 1) << "a temporary file was left";
}

TEST(HostObjects, ReportIntoAnUnwritablePlaceFailsWithItsName)
{
    TemporaryFolder folder;
    // A plain file stands where the report needs a folder, so creating it fails whatever rights
    // the user has.
    std::ofstream(folder / "file") << "x";
    try {
        OvnHost::WriteReport(folder / "file/report", "", {}, "run");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("file/report"), std::string::npos) << error.what();
    }
}

} // namespace
