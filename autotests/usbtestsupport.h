#pragma once

// Puts a FakeUsbBackend behind every Usb object made while it exists, and checks at the end that nothing
// libusb forbids happened on it.

#include "fakeusbbackend.h"

#include <QtTest>

#include <memory>

class FakeUsbScope
{
public:
    FakeUsbScope()
        : m_pFake(std::make_shared<FakeUsbBackend>())
    {
        std::shared_ptr<FakeUsbBackend> pFake = m_pFake;
        m_fnPrevious = setUsbBackendFactory([pFake] { return std::shared_ptr<UsbBackend>(pFake); });
    }
    ~FakeUsbScope() { setUsbBackendFactory(m_fnPrevious); }

    FakeUsbBackend& fake() { return *m_pFake; }
    std::shared_ptr<FakeUsbBackend> m_pFake;

private:
    UsbBackendFactory m_fnPrevious;
};

// For cleanup(): the fake saw no misuse, and every context and device was let go.
inline void verifyFakeUsbClean(const FakeUsbBackend& fake)
{
    QCOMPARE(fake.violations(), QStringList());
    QCOMPARE(fake.openHandles(), 0);
    QCOMPARE(fake.liveContexts(), 0);
}
