/*
 * Defines plain geometry values and the interfaces that carry properties, shapes and masks.
 * Sequences are read through a cursor: MoveNext steps, Current reads and Reset starts again.
 * IPropertiesGetter reads values by name, ISyncAdjuster writes them, and both answer with an
 * int32_t result.
 */
#pragma once

#include "OVN8/IContract.h"

namespace OVN8 {

struct Point2d {
    double x;
    double y;
};

struct Rect {
    double x;
    double y;
    double width;
    double height;
};

struct Size {
    uint32_t width;
    uint32_t height;
};

struct IPropertiesGetter : IContract {
    // Text values use two calls: with a too small buffer the needed length is returned in *length.
    virtual int32_t GetValue(const char* name, char* buffer, uint32_t* length) = 0;
    // The type of the out pointer alone selects the overload, so the variable passed must have
    // exactly the wanted type.
    virtual int32_t GetValue(const char* name, int32_t* out) = 0;
    virtual int32_t GetValue(const char* name, bool* out) = 0;
    virtual int32_t GetValue(const char* name, double* out) = 0;
};

struct IRectangle : IContract {
    virtual Rect GetRectangle() const = 0;
};

struct IPolyline : IContract {
    virtual bool MoveNext() = 0;
    virtual Point2d Current() const = 0;
    virtual void Reset() = 0;
    virtual int32_t GetKind() const = 0;
    virtual bool IsClosed() const = 0;
};

struct IMask : IContract {
    virtual const uint8_t* GetData() const = 0;
    virtual Size GetSize() const = 0;
};

struct IRectangleEnumerator : IContract {
    virtual bool MoveNext() = 0;
    virtual IRectangle* Current() = 0;
    virtual void Reset() = 0;
};

struct IPolylineEnumerator : IContract {
    virtual bool MoveNext() = 0;
    // The answer can be null even after MoveNext answered true, as FuzzElements does for some
    // entries, so check it before use.
    virtual IPolyline* Current() = 0;
    virtual void Reset() = 0;
};

struct ISyncAdjuster : IContract {
    virtual int32_t SetValue(const char* name, bool value) = 0;
    virtual int32_t SetValue(const char* name, int32_t value) = 0;
    virtual int32_t SetValue(const char* name, double value) = 0;
    virtual int32_t SetValue(const char* name, const char* value) = 0;
    virtual int32_t SetRectangleArray(const char* name, IRectangleEnumerator* value) = 0;
    virtual int32_t SetMask(const char* name, IMask* value) = 0;
};

} // namespace OVN8
