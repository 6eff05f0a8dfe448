#pragma once

#include <new>
#include <utility>

namespace LprVimora {

// Holds a process-wide object that is never destroyed: the SDK and build threads may
// still reach it while static destructors run at exit.
template <class T> class ProcessWide {
public:
    template <class... Args> explicit ProcessWide(Args&&... args) { new (storage) T(std::forward<Args>(args)...); }
    ProcessWide(const ProcessWide&) = delete;
    ProcessWide& operator=(const ProcessWide&) = delete;

    T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage)); }

private:
    alignas(T) unsigned char storage[sizeof(T)];
};

} // namespace LprVimora
