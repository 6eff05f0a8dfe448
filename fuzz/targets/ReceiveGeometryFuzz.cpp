// Receive with whatever geometry a host may report: the frame is either read entirely
// inside the planes the host handed over, or refused with 10.
#include <cstdint>
#include <vector>

#include "FuzzDetector.h"
#include "FuzzInput.h"
#include "OVN8/ContractName.h"

namespace {

using Fuzz::Fail;
using Fuzz::FuzzInput;

// Exclusive bound: AnyPlane takes a size modulo this, so a plane holds 0 to 1048575 bytes.
constexpr uint32_t kMaxPlane = 1 << 20;

// A plane allocated to exactly the size it reports, so any read beyond it is caught.
struct Plane {
    std::vector<uint8_t> bytes;
    // Makes Data() return null while Size() still reports the allocated length, so a plane can
    // claim bytes it does not hand over.
    bool null = false;
    uint8_t* Data() { return null || bytes.empty() ? nullptr : bytes.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

int32_t AnyInt(FuzzInput& in)
{
    // Mostly plausible numbers, sometimes anything.
    switch (in.Pick(4)) {
    case 0:
        return in.Take<int32_t>();
    case 1:
        // Gives -2 to 6: negative, zero and tiny values, where sign checks and the rounding of
        // half sizes matter.
        return static_cast<int32_t>(in.Pick(9)) - 2;
    default:
        // Two of the four picks land here, giving 0 to 699. A 699 x 699 plane needs 488601 bytes,
        // which is below kMaxPlane, so such frames can fit as well as fall short.
        return static_cast<int32_t>(in.Pick(700));
    }
}

Plane AnyPlane(FuzzInput& in)
{
    Plane plane;
    plane.null = in.Pick(8) == 0;
    // The size is drawn without regard to width, height or stride; whether the geometry fits the
    // plane is left to the receiver to find out.
    plane.bytes.assign(in.Take<uint32_t>() % kMaxPlane, 16);
    return plane;
}

// Planar host frame whose getters return the fields as they were drawn, with nothing made
// consistent between them. It lives on the stack, so AddRef and Release only count and never
// delete.
class FuzzPlanar final : public OVN8::MFF::IPlanarBuffer {
public:
    using OVN8::MFF::IPlanarBuffer::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::MFF::IPlanarBuffer, OVN8::MFF::IMultimediaBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return time; }
    // Each plane is below 1 MiB, so the sum of three cannot wrap in 32 bits.
    uint32_t GetSize() const override { return y.Size() + u.Size() + v.Size(); }
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    uint8_t* GetY() override { return y.Data(); }
    uint8_t* GetU() override { return u.Data(); }
    uint8_t* GetV() override { return v.Data(); }
    uint32_t GetSizeY() const override { return y.Size(); }
    uint32_t GetSizeU() const override { return u.Size(); }
    uint32_t GetSizeV() const override { return v.Size(); }
    int32_t GetStrideY() const override { return strideY; }
    int32_t GetStrideU() const override { return strideU; }
    int32_t GetStrideV() const override { return strideV; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }

    uint64_t time = 0;
    int32_t width = 0, height = 0, strideY = 0, strideU = 0, strideV = 0;
    Plane y, u, v;
    int addRefs = 0, releases = 0;
};

// Frame with a single block of memory and one pitch for all its rows. Like FuzzPlanar it only
// counts references, leaving the verdict to CheckResult.
class FuzzComposite final : public OVN8::MFF::ICompositeBuffer2 {
public:
    using OVN8::MFF::ICompositeBuffer2::QueryContract;
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::MFF::ICompositeBuffer2, OVN8::MFF::IMultimediaBuffer>(this, typeName);
    }
    uint64_t GetTimeStamp() const override { return time; }
    // Zero stands for a buffer that does not tell its size; the memory behind GetData() is
    // unchanged by it.
    uint32_t GetSize() const override { return reportsSize ? data.Size() : 0; }
    void AddRef() override { ++addRefs; }
    void Release() override { ++releases; }
    uint8_t* GetData() override { return data.Data(); }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetDevice() const override { return 0; }
    int32_t GetPitch() const override { return pitch; }

    uint64_t time = 0;
    int32_t width = 0, height = 0, pitch = 0;
    bool reportsSize = true;
    Plane data;
    int addRefs = 0, releases = 0;
};

// Every frame the SDK was handed in the host's own memory must lie inside that memory.
void CheckFramesSeen(const uint8_t* base, size_t size)
{
    for (const auto& seen : ScriptedSdk::Sdk::Instance().PlateFrames()) {
        // base and size describe the host's plane only, so frames in another colour format are not
        // measured against them.
        if (seen.color != VimoraNumbers::FrameColor::Native)
            continue;
        // Has to come before the arithmetic below: a height of 0 or a negative width would turn
        // into a huge unsigned number there.
        if (seen.data == nullptr || seen.width <= 0 || seen.height <= 0 || seen.step < seen.width)
            Fail("SDK handed a frame it cannot read");
        // The last row needs only width bytes, not a whole step. With step 640, width 600 and
        // height 480 that is 640 * 479 + 600 = 307160, not 307200.
        const uint64_t last = uint64_t(seen.step) * uint64_t(seen.height - 1) + uint64_t(seen.width);
        // Testing data < base first keeps the difference from being negative when it is cast to
        // unsigned.
        if (seen.data < base || uint64_t(seen.data - base) + last > size)
            Fail("SDK handed a frame beyond the host's plane");
    }
}

void CheckResult(int32_t result, int releases, int addRefs)
{
    if (result != 0 && result != 4 && result != 10)
        Fail("unexpected Receive result");
    // Holds for refused frames too: whatever the result, Receive has to give the buffer back once
    // and take no further reference.
    if (releases != 1 || addRefs != 0)
        Fail("buffer not released exactly once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two detectors: one hands frames straight to the SDK, the other converts them first.
    static Fuzz::FuzzDetector direct;
    static Fuzz::FuzzDetector converting(LprVimora::DetectorKind::Live, true);
    FuzzInput in(data, size);
    Fuzz::FuzzDetector& fixture = in.Bool() ? converting : direct;
    fixture.Forget();

    // One input is a series of frames for the same detector. The order of the draws below is the
    // input format, so reordering them changes what a saved input replays.
    while (!in.Empty()) {
        const uint64_t time = fixture.NextTime();
        if (in.Pick(4) == 0) {
            FuzzComposite frame;
            frame.time = time;
            frame.width = AnyInt(in);
            frame.height = AnyInt(in);
            frame.pitch = AnyInt(in);
            // About one frame in four hides its size, but only if the check below finds room for
            // the luma rows plus half as many again, rounded up. With pitch 8 and height 5 that is
            // 8 * (5 + 3) = 64 bytes.
            frame.reportsSize = in.Pick(4) != 0;
            frame.data = AnyPlane(in);
            // A device buffer without a size is trusted to hold its geometry; only fuzz that when it does.
            if (!frame.reportsSize &&
                (frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width ||
                 uint64_t(frame.pitch) * (int64_t{frame.height} + (int64_t{frame.height} + 1) / 2) >
                     frame.data.bytes.size()))
                frame.reportsSize = true;
            const int32_t result = fixture.detector->Receive(&frame);
            CheckResult(result, frame.releases, frame.addRefs);
        } else {
            FuzzPlanar frame;
            frame.time = time;
            frame.width = AnyInt(in);
            frame.height = AnyInt(in);
            frame.strideY = AnyInt(in);
            frame.strideU = AnyInt(in);
            // Two separate draws would seldom agree, so half of the frames get equal chroma
            // strides on purpose.
            frame.strideV = in.Bool() ? frame.strideU : AnyInt(in);
            frame.y = AnyPlane(in);
            frame.u = AnyPlane(in);
            // Likewise, half of the frames get a V plane with the size and null flag of U.
            frame.v = in.Bool() ? Plane{std::vector<uint8_t>(frame.u.bytes.size(), 128), frame.u.null} : AnyPlane(in);
            // CheckFramesSeen compares against this frame's Y plane alone; records of earlier
            // frames point into planes that are already freed and would fail it.
            ScriptedSdk::Sdk::Instance().Reset();
            const int32_t result = fixture.detector->Receive(&frame);
            CheckResult(result, frame.releases, frame.addRefs);
            CheckFramesSeen(frame.y.Data(), frame.y.Size());
        }
    }
    return 0;
}
