/*
 * A fake libusb built from plain structs: contexts, device references, handles and transfer states
 * live in vectors or maps owned by the backend, and each opaque libusb pointer it hands out is one
 * of them cast. Every entry point locks the one mutex, runs the failure injection for its Call if
 * it has one, and looks its arguments up through the helpers that record violations for unknown,
 * closed or exited objects. Reports, endless reports, cancellations and unplugging only mark
 * state; handleEventsTimeout is where completeReady turns that state into results, and the
 * callbacks run after the lock is released. Tests script devices first, then inspect calls(),
 * writes() and violations().
 */
#pragma once

// A scripted stand-in for libusb behind the UsbBackend seam, for a machine without a USB bus. Devices carry
// their descriptors, their string descriptors as raw bytes and their endpoints; reports wait in a queue per IN
// endpoint; OUT transfers are logged. Submitted transfers stay in flight as libusb keeps them: event handling
// completes those that have a report or a queued status through their callbacks, in the calling thread, or
// waits out its time-out; a cancelled transfer completes as cancelled at the next event handling. Misuse that
// libusb forbids (freeing a transfer in flight, ending a context with devices open, using what was closed)
// is recorded in violations(). Safe to drive from the test thread while a device thread handles events.

#include "devices/usbbackend.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

class FakeUsbBackend : public UsbBackend
{
public:
    // The calls failCall can make fail; each value keys m_failures, and any entry point not named
    // here is never failed by injection.
    enum Call {
        Init,
        GetDeviceList,
        GetDeviceDescriptor,
        Open,
        SetConfiguration,
        ControlTransfer,
        ClaimInterface,
        AllocTransfer,
        SubmitTransfer,
        InterruptTransfer
    };

    // Held through unique_ptr in m_lDevices, so the Device* that device() returns stays valid when
    // later devices are added; its position in that vector is the device number used everywhere
    // else.
    struct Device
    {
        libusb_device_descriptor descriptor = {};
        QMap<int, QByteArray> strings;  // answer per string index, as the device sends it
        QMap<int, int> stringErrors;    // index -> libusb error code of the request
        QSet<int> inEndpoints;          // where read transfers may be submitted
        bool bDescriptorFails = false;
        bool bOpenFails = false;
        bool bConfigurationFails = false;
        bool bClaimFails = false;
        bool bGone = false;
    };

    struct Completion
    {
        int iStatus = LIBUSB_TRANSFER_COMPLETED;
        QByteArray baData;
    };

    // Consumed in order, one per interruptTransfer; iCode is what that call returns, whatever the
    // transferred count.
    struct WriteResult
    {
        int iCode = 0;
        int iTransferred = -1;  // -1: everything
    };

    struct OutTransfer
    {
        int iDevice;
        int iEndpoint;
        QByteArray baData;  // what went out
    };

    // Also frees transfers that freeTransfer refused while they were in flight, and every device
    // list that was never given back.
    ~FakeUsbBackend() override
    {
        for (libusb_transfer* pTransfer : m_lTransfers.keys())
            std::free(pTransfer);
        for (libusb_device** ppList : std::as_const(m_lLists))
            std::free(ppList);
    }

    // A string descriptor as a well-behaved device sends it.
    static QByteArray stringDescriptor(const QString& strText)
    {
        // First byte is the total length, two per UTF-16 unit plus the two header bytes, then the
        // type, then each unit low byte first; "AB" gives six bytes 06, 03, 41, 00, 42, 00.
        QByteArray ba;
        ba.append(char(2 + 2 * strText.size()));
        ba.append(char(LIBUSB_DT_STRING));
        for (const QChar c : strText) {
            ba.append(char(c.unicode() & 0xff));
            ba.append(char(c.unicode() >> 8));
        }
        return ba;
    }

    // Adds a device with strings at indexes 1 (manufacturer), 2 (product) and 3 (serial number); a null text
    // leaves its index 0 (no string). Returns the device's number.
    int addDevice(quint16 uVendor, quint16 uProduct, quint16 uRelease, const QString& strManufacturer,
                  const QString& strProduct, const QString& strSerial, QSet<int> inEndpoints = {0x81, 0x83})
    {
        Device device;
        device.descriptor.bLength = LIBUSB_DT_DEVICE_SIZE;
        device.descriptor.bDescriptorType = LIBUSB_DT_DEVICE;
        device.descriptor.idVendor = uVendor;
        device.descriptor.idProduct = uProduct;
        device.descriptor.bcdDevice = uRelease;
        device.descriptor.bNumConfigurations = 1;
        // Index 0 answers with a fixed four-byte descriptor, so a request for string 0 succeeds on
        // every added device.
        device.strings.insert(0, QByteArray("\x04\x03\x09\x04", 4));
        const QString* texts[] = {&strManufacturer, &strProduct, &strSerial};
        uint8_t* indexes[] = {&device.descriptor.iManufacturer, &device.descriptor.iProduct,
                              &device.descriptor.iSerialNumber};
        for (int i = 0; i < 3; ++i) {
            // A null text keeps the zero index from the zero-filled descriptor and adds no string;
            // an empty but non-null text gets its index and a two-byte descriptor. With a null
            // serial the strings hold keys 0, 1 and 2 and iSerialNumber stays 0.
            if (texts[i]->isNull())
                continue;
            *indexes[i] = uint8_t(i + 1);
            device.strings.insert(i + 1, stringDescriptor(*texts[i]));
        }
        device.inEndpoints = inEndpoints;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lDevices.push_back(std::make_unique<Device>(device));
        return int(m_lDevices.size()) - 1;
    }

    // Changes a device under the lock.
    template <class F>
    void changeDevice(int iDevice, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Wakes no event handling that is waiting; unplug notifies on its own after the change.
        f(*m_lDevices.at(size_t(iDevice)));
    }

    void unplug(int iDevice)
    {
        changeDevice(iDevice, [](Device& device) { device.bGone = true; });
        m_cvChanged.notify_all();
    }

    void queueReport(int iDevice, int iEndpoint, const QByteArray& baData,
                     int iStatus = LIBUSB_TRANSFER_COMPLETED)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Reports queue per pair of device number and endpoint and are taken first in, first
            // out by completeReady; the notify wakes a waiting handleEventsTimeout.
            m_reports[{iDevice, iEndpoint}].append(Completion{iStatus, baData});
        }
        m_cvChanged.notify_all();
    }

    // Every submitted transfer on this endpoint completes at once with baData, for ever (benchmarks).
    void setEndlessReport(int iDevice, int iEndpoint, const QByteArray& baData)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No notify here, so a waiting event handling sees it only on a later pass or on its last
        // pass after the deadline.
        m_endless[{iDevice, iEndpoint}] = baData;
    }

    void queueWriteResult(int iCode, int iTransferred)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lWriteResults.append(WriteResult{iCode, iTransferred});
    }

    // Call number iSkip + 1 and the iCount - 1 after it fail with iCode (iCount -1: every later one).
    void failCall(Call eCall, int iCode, int iSkip = 0, int iCount = 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Replaces any earlier failure set for the same call. With iSkip 2 and iCount 1 the first
        // two calls go through, the third returns iCode and later ones go through again; with
        // iCount -1 the count is never lowered, so every call from the third on fails.
        m_failures[eCall] = Failure{iCode, iSkip, iCount};
    }

    void setCancellationsHang(bool bHang)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // While set, cancelled transfers are skipped by completeReady and stay in flight until
        // this is cleared or their handle is closed.
        m_bCancellationsHang = bHang;
    }

    void setLogCalls(bool bLog)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Turns off both the call log and the recording of writes that moved no bytes.
        m_bLogCalls = bLog;
    }

    QStringList calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return detached(m_lCalls);
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lCalls.clear();
    }
    QStringList violations() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return detached(m_lViolations);
    }
    QList<OutTransfer> writes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return detached(m_lWrites);
    }
    // What went out to one device, joined.
    QByteArray written(int iDevice) const
    {
        QByteArray ba;
        // Takes its copy through writes(), so the lock is not held while joining.
        for (const OutTransfer& out : writes()) {
            if (out.iDevice == iDevice)
                ba += out.baData;
        }
        return ba;
    }
    int inFlight() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int iCount = 0;
        for (const TransferState& state : m_lTransfers)
            iCount += state.bInFlight ? 1 : 0;
        return iCount;
    }
    qint64 eventHandlings() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_iEventHandlings;
    }
    int liveContexts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int iCount = 0;
        for (const auto& pContext : m_lContexts)
            iCount += pContext->bExited ? 0 : 1;
        return iCount;
    }
    int openHandles() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int iCount = 0;
        for (const auto& pHandle : m_lHandles)
            iCount += pHandle->bClosed ? 0 : 1;
        return iCount;
    }

    // ---- UsbBackend ---------------------------------------------------------------------------------------

    int init(libusb_context** ppContext) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The failure is returned before a context is made, so nothing is left to exit.
        if (const int r = injected(Init))
            return r;
        m_lContexts.push_back(std::make_unique<Context>());
        *ppContext = reinterpret_cast<libusb_context*>(m_lContexts.back().get());
        log(QStringLiteral("init"));
        return 0;
    }

    void exit(libusb_context* pContext) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unknown context is recorded by context() and leaves here without marking anything
        // exited.
        Context* pOwn = context(pContext);
        if (!pOwn)
            return;
        for (const auto& pHandle : m_lHandles) {
            if (!pHandle->bClosed && pHandle->pContext == pOwn)
                violation(QStringLiteral("exit with a device still open"));
        }
        for (const TransferState& state : std::as_const(m_lTransfers)) {
            if (state.bInFlight && state.pHandle && state.pHandle->pContext == pOwn)
                violation(QStringLiteral("exit with a transfer in flight"));
        }
        // Marked exited even when violations were found, so later use of this context is recorded
        // too.
        pOwn->bExited = true;
        log(QStringLiteral("exit"));
    }

    int setOption(libusb_context* pContext, libusb_option eOption, int iValue) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only checks the context and logs; every option is accepted.
        context(pContext);
        log(QStringLiteral("set_option %1 %2").arg(int(eOption)).arg(iValue));
        return 0;
    }

    ssize_t getDeviceList(libusb_context* pContext, libusb_device*** pppList) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Context* pOwn = context(pContext);
        if (const int r = injected(GetDeviceList))
            return r;
        // One slot more than devices, left null by calloc, ends the list as libusb's does.
        auto* ppList = static_cast<libusb_device**>(std::calloc(m_lDevices.size() + 1, sizeof(libusb_device*)));
        for (size_t i = 0; i < m_lDevices.size(); ++i) {
            // Each call makes fresh references, one per device, tied to this context; they are
            // kept until the backend is destroyed, so freeing the list never invalidates a device
            // pointer.
            m_lRefs.push_back(std::make_unique<DeviceRef>(DeviceRef{pOwn, int(i)}));
            ppList[i] = reinterpret_cast<libusb_device*>(m_lRefs.back().get());
        }
        m_lLists.insert(ppList);
        *pppList = ppList;
        log(QStringLiteral("get_device_list"));
        return ssize_t(m_lDevices.size());
    }

    void freeDeviceList(libusb_device** ppList, int iUnrefDevices) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the array is freed; the references stay valid whatever iUnrefDevices says.
        if (!m_lLists.remove(ppList))
            violation(QStringLiteral("free_device_list of an unknown list"));
        else
            std::free(ppList);
        log(QStringLiteral("free_device_list %1").arg(iUnrefDevices));
    }

    int getDeviceDescriptor(libusb_device* pDevice, libusb_device_descriptor* pDescriptor) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device* pOwn = device(pDevice);
        if (const int r = injected(GetDeviceDescriptor))
            return r;
        if (!pOwn || pOwn->bDescriptorFails)
            return LIBUSB_ERROR_IO;
        *pDescriptor = pOwn->descriptor;
        return 0;
    }

    int open(libusb_device* pDevice, libusb_device_handle** ppHandle) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device* pOwn = device(pDevice);
        if (const int r = injected(Open))
            return r;
        // Checked in this order: injection, unknown or refusing device as an access error, then an
        // unplugged one as no device.
        if (!pOwn || pOwn->bOpenFails)
            return LIBUSB_ERROR_ACCESS;
        if (pOwn->bGone)
            return LIBUSB_ERROR_NO_DEVICE;
        // Safe to read as a DeviceRef only because device() above found the pointer among m_lRefs
        // and a null result already returned.
        const DeviceRef* pRef = reinterpret_cast<const DeviceRef*>(pDevice);
        m_lHandles.push_back(std::make_unique<Handle>(Handle{pRef->pContext, pRef->iDevice, {}, false}));
        *ppHandle = reinterpret_cast<libusb_device_handle*>(m_lHandles.back().get());
        log(QStringLiteral("open %1").arg(pRef->iDevice));
        return 0;
    }

    // As libusb does, closing drops the handle's transfers that are still in flight: they never complete.
    void close(libusb_device_handle* pHandle) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        if (!pOwn)
            return;
        for (TransferState& state : m_lTransfers) {
            if (state.bInFlight && state.pHandle == pOwn) {
                // Clearing the flag lets freeTransfer release these transfers and keeps
                // completeReady from ever reporting them.
                state.bInFlight = false;
                state.bCancelling = false;
                log(QStringLiteral("dropped in flight"));
            }
        }
        pOwn->bClosed = true;
        log(QStringLiteral("close %1").arg(pOwn->iDevice));
    }

    int setConfiguration(libusb_device_handle* pHandle, int iConfiguration) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        if (const int r = injected(SetConfiguration))
            return r;
        if (!pOwn || m_lDevices.at(size_t(pOwn->iDevice))->bConfigurationFails)
            return LIBUSB_ERROR_BUSY;
        log(QStringLiteral("set_configuration %1 %2").arg(pOwn->iDevice).arg(iConfiguration));
        return 0;
    }

    int controlTransfer(libusb_device_handle* pHandle, uint8_t uRequestType, uint8_t uRequest, uint16_t uValue,
                        uint16_t uIndex, unsigned char* pData, uint16_t uLength, unsigned int uTimeoutMs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        // Logged before injection, unlike the other calls, so even a failed control transfer shows
        // in calls().
        log(QStringLiteral("control %1 %2 0x%3 0x%4 %5 %6")
                .arg(uRequestType)
                .arg(uRequest)
                .arg(uValue, 0, 16)
                .arg(uIndex, 0, 16)
                .arg(uLength)
                .arg(uTimeoutMs));
        if (const int r = injected(ControlTransfer))
            return r;
        if (!pOwn)
            return LIBUSB_ERROR_NO_DEVICE;
        const Device& dev = *m_lDevices.at(size_t(pOwn->iDevice));
        // Only GET_DESCRIPTOR for a string is answered; the high byte of uValue is the descriptor
        // type and the low byte the index, so 0x0302 asks for string 2.
        if (uRequestType != LIBUSB_ENDPOINT_IN || uRequest != LIBUSB_REQUEST_GET_DESCRIPTOR
            || (uValue >> 8) != LIBUSB_DT_STRING)
            return LIBUSB_ERROR_PIPE;
        const int iIndex = uValue & 0xff;
        // A scripted error for an index wins over a string stored at the same index.
        if (dev.stringErrors.contains(iIndex))
            return dev.stringErrors.value(iIndex);
        if (!dev.strings.contains(iIndex))
            return LIBUSB_ERROR_PIPE;
        const QByteArray& baAnswer = dev.strings[iIndex];
        // The answer is cut to the caller's buffer: a ten-byte descriptor read with uLength 4
        // returns 4 and copies the first four bytes.
        const int iCount = qMin(int(uLength), int(baAnswer.size()));
        std::memcpy(pData, baAnswer.constData(), size_t(iCount));
        return iCount;
    }

    int claimInterface(libusb_device_handle* pHandle, int iInterface) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        if (const int r = injected(ClaimInterface))
            return r;
        if (!pOwn || m_lDevices.at(size_t(pOwn->iDevice))->bClaimFails)
            return LIBUSB_ERROR_BUSY;
        pOwn->claimed.insert(iInterface);
        log(QStringLiteral("claim %1 %2").arg(pOwn->iDevice).arg(iInterface));
        return 0;
    }

    int releaseInterface(libusb_device_handle* pHandle, int iInterface) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        if (!pOwn)
            return LIBUSB_ERROR_NO_DEVICE;
        log(QStringLiteral("release %1 %2").arg(pOwn->iDevice).arg(iInterface));
        // Releasing an interface twice, or one never claimed, both land here.
        if (!pOwn->claimed.remove(iInterface)) {
            violation(QStringLiteral("release of interface %1, which is not claimed").arg(iInterface));
            return LIBUSB_ERROR_NOT_FOUND;
        }
        return 0;
    }

    libusb_transfer* allocTransfer(int iIsoPackets) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Any injected code gives a null transfer, as libusb signals a failed allocation.
        if (injected(AllocTransfer))
            return nullptr;
        // Zero-filled so that type, buffer, length and callback are unset until the caller fills
        // them, which submitTransfer checks.
        auto* pTransfer = static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
        pTransfer->num_iso_packets = iIsoPackets;
        m_lTransfers.insert(pTransfer, TransferState{});
        // The order list keeps allocation order for completeReady, since the map orders transfers
        // by address.
        m_lTransferOrder.append(pTransfer);
        log(QStringLiteral("alloc_transfer"));
        return pTransfer;
    }

    int submitTransfer(libusb_transfer* pTransfer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        TransferState* pState = transfer(pTransfer);
        if (const int r = injected(SubmitTransfer))
            return r;
        if (!pState)
            return LIBUSB_ERROR_INVALID_PARAM;
        if (pState->bInFlight) {
            violation(QStringLiteral("submit of a transfer already in flight"));
            return LIBUSB_ERROR_BUSY;
        }
        Handle* pHandle = handle(pTransfer->dev_handle);
        if (!pHandle)
            return LIBUSB_ERROR_NO_DEVICE;
        const Device& dev = *m_lDevices.at(size_t(pHandle->iDevice));
        if (dev.bGone)
            return LIBUSB_ERROR_NO_DEVICE;
        if (!dev.inEndpoints.contains(pTransfer->endpoint))
            return LIBUSB_ERROR_NOT_FOUND;
        // Recorded but not refused: the transfer still goes in flight, so a test sees both the
        // violation and what follows.
        if (pTransfer->type != LIBUSB_TRANSFER_TYPE_INTERRUPT || !pTransfer->buffer || pTransfer->length <= 0
            || !pTransfer->callback)
            violation(QStringLiteral("submit of a transfer that is not filled in"));
        pState->bInFlight = true;
        pState->bCancelling = false;
        pState->pHandle = pHandle;
        ++m_iSubmissions;
        return 0;
    }

    int cancelTransfer(libusb_transfer* pTransfer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        TransferState* pState = transfer(pTransfer);
        log(QStringLiteral("cancel"));
        // A second cancel of the same transfer, or one for a transfer already completed or
        // dropped, returns not found.
        if (!pState || !pState->bInFlight || pState->bCancelling)
            return LIBUSB_ERROR_NOT_FOUND;
        pState->bCancelling = true;
        // Wakes a waiting event handling so the cancellation completes without waiting out its
        // time-out.
        m_cvChanged.notify_all();
        return 0;
    }

    void freeTransfer(libusb_transfer* pTransfer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!pTransfer)
            return;
        TransferState* pState = transfer(pTransfer);
        if (!pState)
            return;
        if (pState->bInFlight) {
            // Leaked on purpose: the library would still own it.
            violation(QStringLiteral("free of a transfer still in flight"));
            return;
        }
        log(QStringLiteral("free_transfer"));
        // Both containers must lose the transfer together, because completeReady looks each
        // ordered pointer up in the map with operator[].
        m_lTransfers.remove(pTransfer);
        m_lTransferOrder.removeAll(pTransfer);
        std::free(pTransfer);
    }

    int handleEventsTimeout(libusb_context* pContext, timeval* pTimeout) override
    {
        QList<libusb_transfer*> lDone;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_iEventHandlings;
            Context* pOwn = context(pContext);
            const auto deadline = std::chrono::steady_clock::now()
                                  + std::chrono::microseconds(pTimeout ? pTimeout->tv_sec * 1000000 + pTimeout->tv_usec
                                                                       : 0);
            for (;;) {
                lDone = completeReady(pOwn);
                // Any notify wakes the wait and triggers another pass; the loop ends on the first
                // pass that completes something or when the deadline passes.
                if (!lDone.isEmpty() || m_cvChanged.wait_until(lock, deadline) == std::cv_status::timeout)
                    break;
            }
            // One last pass after the deadline catches changes made without a notify, such as a
            // submission or an endless report.
            if (lDone.isEmpty())
                lDone = completeReady(pOwn);
        }
        // Called after the lock is released: a callback that resubmits calls submitTransfer, which
        // would otherwise lock the non-recursive mutex a second time in the same thread.
        for (libusb_transfer* pTransfer : lDone)
            pTransfer->callback(pTransfer);
        return 0;
    }

    int interruptTransfer(libusb_device_handle* pHandle, unsigned char uEndpoint, unsigned char* pData, int iLength,
                          int* piTransferred, unsigned int uTimeoutMs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Handle* pOwn = handle(pHandle);
        *piTransferred = 0;
        if (const int r = injected(InterruptTransfer))
            return r;
        if (!pOwn)
            return LIBUSB_ERROR_NO_DEVICE;
        if (uTimeoutMs == 0)
            violation(QStringLiteral("write without a time-out"));
        if (m_lDevices.at(size_t(pOwn->iDevice))->bGone)
            return LIBUSB_ERROR_NO_DEVICE;
        const WriteResult result = m_lWriteResults.isEmpty() ? WriteResult{} : m_lWriteResults.takeFirst();
        // A queued count of -1 takes everything, any other is capped at iLength: a queued
        // {timeout, 10} against 64 bytes records 10 bytes and returns the time-out code.
        const int iCount = result.iTransferred < 0 ? iLength : qMin(iLength, result.iTransferred);
        *piTransferred = iCount;
        // Writes that moved nothing are kept only while call logging is on.
        if (m_bLogCalls || iCount > 0)
            m_lWrites.append(OutTransfer{pOwn->iDevice, uEndpoint, QByteArray(reinterpret_cast<char*>(pData), iCount)});
        return result.iCode;
    }

private:
    // Never freed before the backend, so a context pointer stays recognisable after exit and its
    // use is recorded rather than undefined.
    struct Context
    {
        bool bExited = false;
    };
    // What a libusb_device pointer really is: the device number plus the context whose list
    // produced it.
    struct DeviceRef
    {
        Context* pContext;
        int iDevice;
    };
    struct Handle
    {
        Context* pContext;
        int iDevice;
        QSet<int> claimed;
        bool bClosed = false;
    };
    // A transfer is in flight from a successful submit until completeReady takes it or close drops
    // it; bCancelling only matters while in flight.
    struct TransferState
    {
        bool bInFlight = false;
        bool bCancelling = false;
        Handle* pHandle = nullptr;
    };
    struct Failure
    {
        int iCode = 0;
        int iSkip = 0;
        int iCount = 0;
    };

    // A copy that shares no list block with the member, so that the test thread may use it while a device
    // thread appends to the member.
    template <class List>
    static List detached(const List& lList)
    {
        List lCopy = lList;
        lCopy.detach();
        return lCopy;
    }
    void log(const QString& strCall)
    {
        if (m_bLogCalls)
            m_lCalls.append(strCall);
    }
    void violation(const QString& strText)
    {
        m_lViolations.append(strText);
    }
    int injected(Call eCall)
    {
        auto it = m_failures.find(eCall);
        // An entry whose count has run down to zero stays in the map and fails nothing more.
        if (it == m_failures.end() || it->iCount == 0)
            return 0;
        if (it->iSkip > 0) {
            --it->iSkip;
            return 0;
        }
        if (it->iCount > 0)
            --it->iCount;
        return it->iCode;
    }
    Context* context(libusb_context* pContext)
    {
        for (const auto& pOwn : m_lContexts) {
            if (reinterpret_cast<libusb_context*>(pOwn.get()) == pContext) {
                // Recorded but still returned, so the caller goes on and a test sees what the late
                // call does.
                if (pOwn->bExited)
                    violation(QStringLiteral("use of a context after exit"));
                return pOwn.get();
            }
        }
        violation(QStringLiteral("unknown context"));
        return nullptr;
    }
    Device* device(libusb_device* pDevice)
    {
        for (const auto& pRef : m_lRefs) {
            if (reinterpret_cast<libusb_device*>(pRef.get()) == pDevice) {
                if (pRef->pContext && pRef->pContext->bExited)
                    violation(QStringLiteral("use of a device after its context ended"));
                return m_lDevices.at(size_t(pRef->iDevice)).get();
            }
        }
        violation(QStringLiteral("unknown device"));
        return nullptr;
    }
    Handle* handle(libusb_device_handle* pHandle)
    {
        for (const auto& pOwn : m_lHandles) {
            if (reinterpret_cast<libusb_device_handle*>(pOwn.get()) == pHandle) {
                // Unlike contexts, a closed handle is refused: the caller gets null and returns
                // its no-device or not-found result.
                if (pOwn->bClosed) {
                    violation(QStringLiteral("use of a closed handle"));
                    return nullptr;
                }
                return pOwn.get();
            }
        }
        violation(QStringLiteral("unknown handle"));
        return nullptr;
    }
    TransferState* transfer(libusb_transfer* pTransfer)
    {
        auto it = m_lTransfers.find(pTransfer);
        if (it == m_lTransfers.end()) {
            violation(QStringLiteral("unknown or freed transfer"));
            return nullptr;
        }
        return &it.value();
    }

    // Takes the transfers of this context that can complete now, fills in their results and returns them in
    // the order they were allocated.
    QList<libusb_transfer*> completeReady(Context* pContext)
    {
        QList<libusb_transfer*> lDone;
        for (libusb_transfer* pTransfer : std::as_const(m_lTransferOrder)) {
            TransferState& state = m_lTransfers[pTransfer];
            // Only transfers submitted on a handle of the context whose events are being handled
            // complete here; those of other contexts wait for their own.
            if (!state.bInFlight || !state.pHandle || state.pHandle->pContext != pContext)
                continue;
            const QPair<int, int> key(state.pHandle->iDevice, pTransfer->endpoint);
            const Device& dev = *m_lDevices.at(size_t(state.pHandle->iDevice));
            Completion completion;
            // Precedence is cancellation, then unplugging, then a queued report, then the endless
            // report; with none of them the transfer stays in flight.
            if (state.bCancelling) {
                if (m_bCancellationsHang)
                    continue;
                completion.iStatus = LIBUSB_TRANSFER_CANCELLED;
            } else if (dev.bGone) {
                completion.iStatus = LIBUSB_TRANSFER_NO_DEVICE;
            } else if (!m_reports.value(key).isEmpty()) {
                completion = m_reports[key].takeFirst();
            } else if (m_endless.contains(key)) {
                completion.baData = m_endless.value(key);
            } else {
                continue;
            }
            const int iCount = qMin(int(completion.baData.size()), pTransfer->length);
            std::memcpy(pTransfer->buffer, completion.baData.constData(), size_t(iCount));
            pTransfer->actual_length = iCount;
            // A report longer than the buffer is cut to it and marked as overflow: 80 bytes into a
            // 64-byte transfer give actual_length 64 and overflow, while the log line below still
            // shows the queued status.
            pTransfer->status = completion.baData.size() > pTransfer->length ? LIBUSB_TRANSFER_OVERFLOW
                                                                           : libusb_transfer_status(completion.iStatus);
            state.bInFlight = false;
            state.bCancelling = false;
            if (completion.iStatus != LIBUSB_TRANSFER_COMPLETED)
                log(QStringLiteral("callback status %1").arg(completion.iStatus));
            lDone.append(pTransfer);
        }
        return lDone;
    }

    // Mutable so the const getters can lock it; it guards every member below, including the call
    // and violation logs.
    mutable std::mutex m_mutex;
    std::condition_variable m_cvChanged;
    // Devices, contexts, references and handles sit behind unique_ptr so the pointers handed to
    // callers stay put as the vectors grow.
    std::vector<std::unique_ptr<Device>> m_lDevices;
    std::vector<std::unique_ptr<Context>> m_lContexts;
    std::vector<std::unique_ptr<DeviceRef>> m_lRefs;
    std::vector<std::unique_ptr<Handle>> m_lHandles;
    QSet<libusb_device**> m_lLists;
    // Every allocated transfer not yet freed, keyed by the pointer handed out; m_lTransferOrder
    // holds the same pointers in allocation order.
    QMap<libusb_transfer*, TransferState> m_lTransfers;
    QList<libusb_transfer*> m_lTransferOrder;
    QMap<QPair<int, int>, QList<Completion>> m_reports;
    QMap<QPair<int, int>, QByteArray> m_endless;
    QList<WriteResult> m_lWriteResults;
    QMap<int, Failure> m_failures;
    QList<OutTransfer> m_lWrites;
    QStringList m_lCalls;
    QStringList m_lViolations;
    qint64 m_iEventHandlings = 0;
    qint64 m_iSubmissions = 0;
    bool m_bCancellationsHang = false;
    bool m_bLogCalls = true;
};
