// Lists the devices that can be opened, opens one by ids and serial number, runs the read transfers and the
// synchronous writes, and releases everything in the order libusb needs.
#include "devices/usb.h"

#include "devices/usbstringdescriptor.h"

#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>

#include <climits>
#include <new>

namespace {

// The length each read transfer asks the device for. Both transfers request this many bytes,
// whatever the size of their buffer.
constexpr int kReadLength = 1024;
constexpr int kReadBufferSize = 1024;
// The second read buffer is allocated at this size, but its transfer is filled with kReadLength.
// Only its first 1024 bytes can receive data.
constexpr int kReadBufferSize2 = 64000;
// Timeout in milliseconds for each string-descriptor request that readString makes.
constexpr unsigned int kStringTimeoutMs = 1000;
// A write that has not finished within this many milliseconds returns what went out so far; see
// write.
constexpr unsigned int kWriteTimeoutMs = 6;
// Each event-handling pass waits at most 1000 µs (1 ms). poll uses it, and so does the cancel wait
// in stopReading.
constexpr int kPollTimeoutUs = 1000;
// How long close waits for the library to hand back the cancelled read transfers.
constexpr int kCancelWaitMs = 1000;

// Unprogrammed serial-number memory reads FF, so such a device answers for any serial number.
bool isWildcardSerial(const QString& strSerial)
{
    // Only the last two characters count, compared case-sensitively. "12FF" and "FF" match, while
    // "12ff" and "F" do not.
    return strSerial.right(2) == QLatin1String("FF");
}

} // namespace

Usb::Usb(const QString& strName)
    : m_strName(strName)
    , m_pBackend(createUsbBackend())
{
    // The result is dropped. A failed init leaves m_pContext null, and loadDevices, poll and
    // freeResources check for that.
    init();
}

Usb::~Usb()
{
    // It runs even after close. freeResources nulls every pointer it releases, so a second pass
    // finds nothing left to free.
    freeResources();
}

bool Usb::init()
{
    // On failure the context is set to null at once, so no later call uses a half-made context.
    const int r = m_pBackend->init(&m_pContext);
    if (r < 0) {
        qDebug().noquote() << QStringLiteral("Usb::Usb: Error on libusb_init ") + QString::number(r);
        m_pContext = nullptr;
        return false;
    }
    m_pBackend->setOption(m_pContext, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_INFO);
    // The device list is fetched right away, so open can search it without a separate call.
    return loadDevices();
}

// Builds m_lDevices from the library's list. A device whose descriptor cannot be read, or which
// cannot be opened, is skipped, so m_lDevices can hold fewer entries than m_iDeviceCount.
bool Usb::loadDevices()
{
    qDebug().noquote() << QStringLiteral("Usb::loadDevices");
    if (!m_pContext)
        return false;
    // Any earlier list is released before a fresh one replaces it.
    if (m_pDeviceList) {
        m_pBackend->freeDeviceList(m_pDeviceList, 1);
        m_pDeviceList = nullptr;
    }
    const ssize_t iCount = m_pBackend->getDeviceList(m_pContext, &m_pDeviceList);
    // Counts above INT_MAX are clamped. A negative error code stays negative, and open treats
    // m_iDeviceCount < 0 as "nothing to search".
    m_iDeviceCount = iCount > INT_MAX ? INT_MAX : int(iCount);
    if (iCount < 0) {
        qDebug().noquote() << QStringLiteral("Usb::loadDevices: ERROR on libusb_get_device_list");
        m_pDeviceList = nullptr;
        return false;
    }
    for (int i = 0; i < m_iDeviceCount; ++i) {
        libusb_device_descriptor descriptor = {};
        if (m_pBackend->getDeviceDescriptor(m_pDeviceList[i], &descriptor) < 0) {
            qDebug().noquote() << QStringLiteral("Usb::loadDevices: failed to get device descriptor");
            continue;
        }
        libusb_device_handle* pHandle = nullptr;
        // Each device is opened only long enough to read its strings and is closed again after its
        // entry is added.
        if (m_pBackend->open(m_pDeviceList[i], &pHandle) < 0 || !pHandle) {
            qDebug().noquote() << QStringLiteral("Usb::loadDevices: failed to open device") << i
                               << QStringLiteral("by descriptor");
            continue;
        }
        UsbDeviceInfo info;
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.versionNumber = descriptor.bcdDevice;
        info.manufacturer = readString(pHandle, descriptor.iManufacturer, descriptor.idVendor);
        info.product = readString(pHandle, descriptor.iProduct, descriptor.idProduct);
        // Without a serial-number string, the fallback is the descriptor's string index in hex.
        // For example, index 3 gives "0x3".
        info.serialNumber = readString(pHandle, descriptor.iSerialNumber, descriptor.iSerialNumber);
        m_lDevices.append(info);
        m_pBackend->close(pHandle);
    }
    return true;
}

// Asks the device for string descriptor index in language 0x0409 (US English), at most 255 bytes.
// When there is no string or decoding fails, it returns "0x" plus fallbackNumber in hex: vendor
// 0x1234 gives "0x1234". *piResult receives the transfer's result, or 0 when no request was made.
QString Usb::readString(libusb_device_handle* pHandle, quint8 index, quint16 fallbackNumber, int* piResult)
{
    const QString strFallback = QStringLiteral("0x%1").arg(fallbackNumber, 0, 16);
    if (piResult)
        *piResult = 0;
    // Index 0 means the device has no such string, so nothing is requested.
    if (index == 0)
        return strFallback;
    // One byte larger than the 255 requested. It is zeroed, so unwritten bytes read as 0.
    unsigned char buffer[256] = {};
    const int r = m_pBackend->controlTransfer(pHandle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                              uint16_t((LIBUSB_DT_STRING << 8) | index), 0x0409, buffer, 255,
                                              kStringTimeoutMs);
    if (piResult)
        *piResult = r;
    QString strText;
    // A length above 255 is cut to 255. When decodeUsbStringDescriptor refuses the reply, the
    // fallback text is used instead.
    return decodeUsbStringDescriptor(buffer, r > 255 ? 255 : r, &strText) ? strText : strFallback;
}

QList<UsbDeviceInfo> Usb::getDevices()
{
    qDebug().noquote() << QStringLiteral("Usb::getDevices");
    // The list is built lazily: only when it is empty is the device list read again.
    if (m_lDevices.isEmpty())
        loadDevices();
    return m_lDevices;
}

// ---- opening --------------------------------------------------------------------------------------------------

bool Usb::open(quint16 vendorId, quint16 productId, quint16 versionNumber, const QString& serialNumber,
               quint8 configuration, quint8 interfaceNumber, quint8 readEndpoint)
{
    m_strError.clear();
    // Reopening tears the previous device down in the same order as freeResources. Reads are
    // stopped before the handle closes, and the transfers are freed last.
    if (m_pHandle) {
        stopReading();
        closeHandle();
        freeTransfers();
    }
    if (m_iDeviceCount < 0)
        return false;
    // An exact serial number wins over a device that answers for any; that one is taken only when no device
    // has the serial number asked for.
    UsbDeviceInfo request;
    request.vendorId = vendorId;
    request.productId = productId;
    request.versionNumber = versionNumber;
    request.serialNumber = serialNumber;
    request.configuration = configuration;
    request.interfaceNumber = interfaceNumber;
    libusb_device* pWildcard = nullptr;
    QString strWildcardSerial;
    // First pass, with wildcards not taken. An exact match leaves m_pHandle set and ends the
    // search. Only the first wildcard device is remembered.
    for (int i = 0; i < m_iDeviceCount && m_pDeviceList; ++i) {
        QString strSerial;
        const Candidate eResult = tryDevice(m_pDeviceList[i], request, false, &strSerial);
        if (eResult == Candidate::Accepted)
            break;
        // Failing to allocate transfers ends open at once, with m_strError already set by
        // tryDevice.
        if (eResult == Candidate::AllocationFailed)
            return false;
        if (eResult == Candidate::Wildcard && !pWildcard) {
            pWildcard = m_pDeviceList[i];
            strWildcardSerial = strSerial;
        }
    }
    // Second pass, only when no exact match was found: the remembered wildcard device is opened
    // again, this time accepted.
    if (!m_pHandle && pWildcard) {
        qDebug().noquote() << QStringLiteral("Usb::open: no device with serial number %1, taking the one with "
                                             "serial number %2")
                                  .arg(serialNumber, strWildcardSerial);
        QString strSerial;
        const Candidate eResult = tryDevice(pWildcard, request, true, &strSerial);
        if (eResult == Candidate::AllocationFailed)
            return false;
    }
    if (!m_pHandle) {
        m_strError = QStringLiteral("Device not found.");
        return false;
    }
    // Reading starts only after a device is claimed and both transfers are allocated.
    startReading(readEndpoint);
    return true;
}

// Opens pDevice when it is the one asked for (a serial number ending in "FF" only with bTakeWildcard), claims
// the interface and allocates the read transfers; otherwise leaves nothing open. *pstrSerial: what it reported.
Usb::Candidate Usb::tryDevice(libusb_device* pDevice, const UsbDeviceInfo& request, bool bTakeWildcard,
                              QString* pstrSerial)
{
    libusb_device_descriptor descriptor = {};
    if (m_pBackend->getDeviceDescriptor(pDevice, &descriptor) < 0)
        return Candidate::Rejected;
    // The version is a minimum. A device with bcdDevice 0x0200 matches a request for 0x0110 but
    // not one for 0x0300.
    if (descriptor.idVendor != request.vendorId || descriptor.idProduct != request.productId
        || descriptor.bcdDevice < request.versionNumber)
        return Candidate::Rejected;
    if (m_pBackend->open(pDevice, &m_pHandle) < 0 || !m_pHandle) {
        // Reset so that open's check of m_pHandle sees no device after a failed open.
        m_pHandle = nullptr;
        return Candidate::Rejected;
    }
    // The configuration must be set before the serial number is read and the interface claimed.
    if (m_pBackend->setConfiguration(m_pHandle, request.configuration) < 0) {
        closeHandle();
        return Candidate::Rejected;
    }
    int iResult = 0;
    *pstrSerial = readString(m_pHandle, descriptor.iSerialNumber, descriptor.iSerialNumber, &iResult);
    qDebug().noquote() << QStringLiteral("Usb::open: serial number") << *pstrSerial << QStringLiteral("r=")
                       << iResult;
    // On a mismatch during the first pass, a wildcard device is closed and reported as Wildcard so
    // open can remember it. Any other serial number is Rejected in either pass.
    if (*pstrSerial != request.serialNumber) {
        const bool bWildcard = isWildcardSerial(*pstrSerial);
        if (!bWildcard || !bTakeWildcard) {
            closeHandle();
            return bWildcard ? Candidate::Wildcard : Candidate::Rejected;
        }
    }
    if (m_pBackend->claimInterface(m_pHandle, request.interfaceNumber) < 0) {
        closeHandle();
        return Candidate::Rejected;
    }
    // Remembered so that closeHandle releases exactly this interface.
    m_iClaimedInterface = request.interfaceNumber;
    if (!allocateTransfers()) {
        m_strError = QStringLiteral("Usb::open: error: allocate transfers");
        closeHandle();
        return Candidate::AllocationFailed;
    }
    qDebug().noquote() << QStringLiteral("Usb::open: successful opened device:") << descriptor.idVendor
                       << descriptor.idProduct << descriptor.bcdDevice << request.serialNumber;
    return Candidate::Accepted;
}

// Both transfers or neither. If one allocation fails, the one that succeeded is freed again
// through freeTransfers.
bool Usb::allocateTransfers()
{
    m_pReadTransfer = m_pBackend->allocTransfer(0);
    if (!m_pReadTransfer)
        qDebug().noquote() << QStringLiteral("Usb::open: error: alloc readTransfer failed:") << m_pReadTransfer;
    m_pReadTransfer2 = m_pBackend->allocTransfer(0);
    if (!m_pReadTransfer2)
        qDebug().noquote() << QStringLiteral("Usb::open: error: alloc readTransfer failed:") << m_pReadTransfer2;
    if (m_pReadTransfer && m_pReadTransfer2)
        return true;
    freeTransfers();
    return false;
}

void Usb::startReading(quint8 readEndpoint)
{
    // Buffers are allocated here and freed in freeTransfers. If an allocation fails, that transfer
    // is never submitted, and its in-flight flag keeps its previous value. The final 0 is the
    // timeout, so the transfer waits for data without limit.
    m_pReadBuffer = new (std::nothrow) unsigned char[kReadBufferSize];
    if (m_pReadBuffer) {
        libusb_fill_interrupt_transfer(m_pReadTransfer, m_pHandle, readEndpoint, m_pReadBuffer, kReadLength,
                                       &Usb::transferCompleted, this, 0);
        const int r = m_pBackend->submitTransfer(m_pReadTransfer);
        // These flags tell stopReading and handleCompletion which transfers the library still
        // holds.
        m_bReadInFlight = r == 0;
        if (r != 0)
            qDebug().noquote() << QStringLiteral("Usb::open: submit of the read transfer failed: r =") << r;
    }
    m_pReadBuffer2 = new (std::nothrow) unsigned char[kReadBufferSize2];
    if (m_pReadBuffer2) {
        // A device may send on the endpoint two above the first as well.
        libusb_fill_interrupt_transfer(m_pReadTransfer2, m_pHandle, quint8(readEndpoint + 2), m_pReadBuffer2,
                                       kReadLength, &Usb::transferCompleted, this, 0);
        const int r = m_pBackend->submitTransfer(m_pReadTransfer2);
        m_bReadInFlight2 = r == 0;
        // A failed second submit drops only the second transfer and its buffer. The first transfer
        // keeps reading.
        if (r != 0) {
            qDebug().noquote() << QStringLiteral("Usb::open: submit of the second read transfer failed: r =") << r;
            m_pBackend->freeTransfer(m_pReadTransfer2);
            m_pReadTransfer2 = nullptr;
            delete[] m_pReadBuffer2;
            m_pReadBuffer2 = nullptr;
        }
    }
}

// ---- reading --------------------------------------------------------------------------------------------------

void LIBUSB_CALL Usb::transferCompleted(libusb_transfer* pTransfer)
{
    // user_data is the Usb stored when the transfer was filled in startReading.
    if (!pTransfer || !pTransfer->user_data)
        return;
    static_cast<Usb*>(pTransfer->user_data)->handleCompletion(pTransfer);
}

void Usb::handleCompletion(libusb_transfer* pTransfer)
{
    // Identifies which of the two transfers completed, so that the right in-flight flag is cleared
    // and the right callback runs.
    const bool bFirst = pTransfer == m_pReadTransfer;
    bool& bInFlight = bFirst ? m_bReadInFlight : m_bReadInFlight2;
    // Cleared first, so the flag stays false whenever the transfer is not submitted again below.
    bInFlight = false;
    if (bFirst)
        readcallback(pTransfer);
    else
        readcallback2(pTransfer);
    // A cancelled transfer belongs to close, and one whose device has gone would only fail again.
    if (m_bStopping || pTransfer->status == LIBUSB_TRANSFER_CANCELLED || pTransfer->status == LIBUSB_TRANSFER_NO_DEVICE)
        return;
    // Resubmitting keeps each endpoint read continuously until the device goes or close cancels
    // the transfer.
    const int r = m_pBackend->submitTransfer(pTransfer);
    bInFlight = r == 0;
    if (r != 0) {
        qDebug().noquote() << (bFirst ? QStringLiteral("Usb::readcallback: resubmit failed: r =")
                                      : QStringLiteral("Usb::readcallback2: resubmit failed: r ="))
                           << r;
    }
}

void Usb::readcallback(libusb_transfer* transfer)
{
    takeReport(transfer, "Usb::readcallback: unknown error:");
}

void Usb::readcallback2(libusb_transfer* transfer)
{
    takeReport(transfer, "Usb::readcallback2: unknown error:");
}

// A completed transfer with data becomes one message; anything else but a cancellation is logged.
void Usb::takeReport(const libusb_transfer* pTransfer, const char* pszErrorLine)
{
    // Only the arrival time and the received bytes are filled in. The message's other fields stay
    // empty.
    if (pTransfer->status == LIBUSB_TRANSFER_COMPLETED && pTransfer->actual_length > 0) {
        Q_EMIT signalDataReceived(Message(QString(), QString(), QDateTime::currentDateTime(),
                                          QByteArray(reinterpret_cast<const char*>(pTransfer->buffer),
                                                     pTransfer->actual_length),
                                          QString()));
        return;
    }
    // Cancellations are expected during close and are not logged.
    if (pTransfer->status != LIBUSB_TRANSFER_CANCELLED) {
        qDebug().noquote() << QLatin1String(pszErrorLine) << int(pTransfer->status)
                           << QStringLiteral("actual_length:") << pTransfer->actual_length;
    }
}

// Transfer completions, and with them signalDataReceived, happen only inside this call, on the
// thread that calls it. It returns 0 in every case.
int Usb::poll()
{
    if (!m_pContext)
        return 0;
    timeval tv = {0, kPollTimeoutUs};
    m_pBackend->handleEventsTimeout(m_pContext, &tv);
    return 0;
}

// ---- writing --------------------------------------------------------------------------------------------------

qint64 Usb::write(quint8 endpoint, const char* data, qint64 length)
{
    // A null buffer or a non-positive length sends nothing and reports 0 bytes.
    if (!data || length <= 0)
        return 0;
    if (!m_pHandle) {
        qDebug().noquote() << QStringLiteral("Usb::write: no device open");
        // The negative libusb code for "no device" tells the caller the write failed.
        return LIBUSB_ERROR_NO_DEVICE;
    }
    int iTransferred = 0;
    // An OUT transfer only reads the buffer.
    auto* pData = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
    // Data longer than INT_MAX goes out in part; the returned count tells the caller how much was
    // taken.
    const int r = m_pBackend->interruptTransfer(m_pHandle, endpoint, pData, length > INT_MAX ? INT_MAX : int(length),
                                                &iTransferred, kWriteTimeoutMs);
    // A timeout is not an error here. The partial count is returned, and it may be 0.
    if (r == LIBUSB_ERROR_TIMEOUT) {
        qDebug().noquote() << QStringLiteral("Usb::write: timeout, actual_length =") << iTransferred;
        return iTransferred;
    }
    if (r != 0) {
        qDebug().noquote() << QStringLiteral("Usb::write: r =") << r;
        // What went out before the failure counts; the next attempt reports the failure itself.
        return iTransferred > 0 ? iTransferred : r;
    }
    return iTransferred;
}

// ---- closing --------------------------------------------------------------------------------------------------

// Cancels the read transfers and lets the library hand them back: until it has, it may still write into their
// buffers, and freeing them is forbidden.
void Usb::stopReading()
{
    // Stops handleCompletion from resubmitting a transfer that finishes during the wait.
    m_bStopping = true;
    // NOT_FOUND means the library no longer holds the transfer, so there is nothing to wait for.
    if (m_bReadInFlight && m_pBackend->cancelTransfer(m_pReadTransfer) == LIBUSB_ERROR_NOT_FOUND)
        m_bReadInFlight = false;
    if (m_bReadInFlight2 && m_pBackend->cancelTransfer(m_pReadTransfer2) == LIBUSB_ERROR_NOT_FOUND)
        m_bReadInFlight2 = false;
    const QDeadlineTimer deadline(kCancelWaitMs);
    // Events must be handled here for the cancellations to complete. The wait gives up after
    // kCancelWaitMs (1000 ms), or at once when there is no context.
    while ((m_bReadInFlight || m_bReadInFlight2) && m_pContext && !deadline.hasExpired()) {
        timeval tv = {0, kPollTimeoutUs};
        m_pBackend->handleEventsTimeout(m_pContext, &tv);
    }
    if (m_bReadInFlight || m_bReadInFlight2) {
        // Closing the handle makes the library drop them; they are freed only after that.
        qWarning().noquote() << QStringLiteral("Usb::close: %1: cancelled read transfers not handed back within %2 ms")
                                    .arg(m_strName)
                                    .arg(kCancelWaitMs);
    }
    // The flags are cleared in every case, so the next open starts with no transfer counted as
    // pending.
    m_bReadInFlight = false;
    m_bReadInFlight2 = false;
    m_bStopping = false;
}

void Usb::closeHandle()
{
    if (!m_pHandle)
        return;
    // Releases the claimed interface before closing the handle. The -1 marks that no interface is
    // claimed.
    if (m_iClaimedInterface >= 0)
        m_pBackend->releaseInterface(m_pHandle, m_iClaimedInterface);
    m_iClaimedInterface = -1;
    m_pBackend->close(m_pHandle);
    m_pHandle = nullptr;
}

void Usb::freeTransfers()
{
    if (m_pReadTransfer)
        m_pBackend->freeTransfer(m_pReadTransfer);
    if (m_pReadTransfer2)
        m_pBackend->freeTransfer(m_pReadTransfer2);
    m_pReadTransfer = nullptr;
    m_pReadTransfer2 = nullptr;
    delete[] m_pReadBuffer;
    delete[] m_pReadBuffer2;
    m_pReadBuffer = nullptr;
    m_pReadBuffer2 = nullptr;
}

void Usb::close()
{
    freeResources();
}

// In this order: hand back the read transfers, release the claimed interface, close the device, free
// transfers and buffers, the device list and the context.
void Usb::freeResources()
{
    // Transfers can only be in flight while a device handle is open.
    if (m_pHandle)
        stopReading();
    closeHandle();
    freeTransfers();
    if (m_pDeviceList)
        m_pBackend->freeDeviceList(m_pDeviceList, 1);
    m_pDeviceList = nullptr;
    m_iDeviceCount = 0;
    // The context goes last, after everything that was obtained through it has been released.
    if (m_pContext)
        m_pBackend->exit(m_pContext);
    m_pContext = nullptr;
}
