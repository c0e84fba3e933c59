// One reference to a COM object, held for the owner's life: AddRef when
// taken, Release when the owner goes.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace wingif::wingifx {

template <typename T>
class ComReference {
public:
    explicit ComReference(T *object) : object_(object) { object_->AddRef(); }
    ~ComReference() { object_->Release(); }
    ComReference(const ComReference &) = delete;
    ComReference &operator=(const ComReference &) = delete;

    T *operator->() const { return object_; }

private:
    T *object_;
};

}  // namespace wingif::wingifx
