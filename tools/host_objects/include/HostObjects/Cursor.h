#pragma once

#include <cstddef>

namespace HostObjects {

// Position of an enumerator: before the first item until the first MoveNext, and
// past the last one once MoveNext has answered false.
class Cursor {
public:
    bool MoveNext(size_t size)
    {
        if (position + 1 >= static_cast<long>(size)) {
            position = static_cast<long>(size);
            return false;
        }
        ++position;
        return true;
    }
    bool IsOn(size_t size) const { return position >= 0 && position < static_cast<long>(size); }
    size_t Index() const { return static_cast<size_t>(position); }
    void Reset() { position = -1; }

private:
    long position = -1;
};

} // namespace HostObjects
