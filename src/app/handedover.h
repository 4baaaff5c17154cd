// A value that a queued call carries into another thread, with its hand-over marked for ThreadSanitizer.
#pragma once

#include "app/threadsanitizer.h"

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

// Qt copies the arguments of a queued call in the sending thread, inside the emission, and hands the copy to the
// receiving thread through its event queue, which ThreadSanitizer cannot see. A mark before the emission comes
// before that copy, and the receiver may run before a mark after it. So each copy of a HandedOver marks its own
// hand-over as soon as it is complete, before Qt can post it, and every read takes it over first: the copy and
// all the sender did before it are ordered before the receiver's reads, whatever the sanitizer still remembers
// of them. Without ThreadSanitizer it is the bare value.
template <typename T>
class HandedOver
{
public:
    HandedOver() { markHandOver(this); }
    explicit HandedOver(T value)
        : m_value(std::move(value))
    {
        markHandOver(this);
    }
    HandedOver(const HandedOver& other)
        : m_value(other.value())
    {
        markHandOver(this);
    }
    // Moving spares the value's copy where a functor carrying it is moved into Qt's slot object.
    HandedOver(HandedOver&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : m_value(taken(other))
    {
        markHandOver(this);
    }
    HandedOver& operator=(const HandedOver& other)
    {
        markTakeOver(this);
        m_value = other.value();
        markHandOver(this);
        return *this;
    }
    // The receiving thread destroys Qt's copy, also when the receiver is gone before the call.
    ~HandedOver() { markTakeOver(this); }

    const T& value() const
    {
        markTakeOver(this);
        return m_value;
    }

private:
    static T&& taken(HandedOver& other)
    {
        markTakeOver(&other);
        return std::move(other.m_value);
    }

    T m_value;
};

// Runs fn in pContext's thread through its event queue, like a queued QMetaObject::invokeMethod, with fn and what
// it captured handed over as one marked copy: the call is a queued functor whose captures (messages, texts) are
// built in the calling thread and read in the other.
template <typename Fn>
void invokeHandedOver(QObject* pContext, Fn fn)
{
    QMetaObject::invokeMethod(
        pContext, [call = HandedOver<Fn>(std::move(fn))]() { call.value()(); }, Qt::QueuedConnection);
}
