// A USB device opened through libusb, with interrupt transfers kept in flight and every report emitted as a
// message while its owner polls.
#pragma once

#include "app/message.h"
#include "devices/usbbackend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One USB device as enumeration lists it; the driver keeps its settings in one, with the last four fields set.
struct UsbDeviceInfo
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 versionNumber = 0;
    QString manufacturer;
    QString product;
    QString serialNumber;
    quint8 configuration = 0;
    quint8 interfaceNumber = 0;
    quint8 readEndpoint = 0;
    quint8 writeEndpoint = 0;
};

// A libusb context of its own: lists the devices that can be opened (once, at construction), opens one chosen
// by ids, lowest release and serial number, keeps two interrupt transfers in flight on it and emits every
// report as a message while its owner polls, writes with synchronous interrupt transfers and releases it all
// on close. After close the object opens nothing again; owners make a new one.
//
// Used from one thread only, its owner's: completions run inside poll() (and inside write()).
class Usb : public QObject
{
    Q_OBJECT

public:
    explicit Usb(const QString& strName);
    ~Usb() override;

    bool init();
    bool loadDevices();
    QList<UsbDeviceInfo> getDevices();
    bool open(quint16 vendorId, quint16 productId, quint16 versionNumber, const QString& serialNumber,
              quint8 configuration, quint8 interfaceNumber, quint8 readEndpoint);
    bool isOpen() const { return m_pHandle != nullptr; }
    // Handles pending completions, waiting at most 1 ms for one. Returns 0.
    int poll();
    // The bytes that went out within the 6 ms time-out; 0 when none did before it (worth trying again); negative
    // (a libusb error code) when the device is not open, gone or refuses the transfer.
    qint64 write(quint8 endpoint, const char* data, qint64 length);
    void close();
    void freeResources();

    // A string descriptor read as a device sends it, or "0x" and fallbackNumber in hexadecimal. Index 0 (no
    // string) is not asked for: it would answer with the language table.
    QString readString(libusb_device_handle* pHandle, quint8 index, quint16 fallbackNumber, int* piResult = nullptr);

    QString m_strError;
    QString m_strName;
    QList<UsbDeviceInfo> m_lDevices;
    int m_iDeviceCount = 0;

Q_SIGNALS:
    void signalDataReceived(const Message& mMsg);

public Q_SLOTS:
    void readcallback(libusb_transfer* transfer);
    void readcallback2(libusb_transfer* transfer);

private:
    enum class Candidate { Rejected, Accepted, Wildcard, AllocationFailed };

    static void LIBUSB_CALL transferCompleted(libusb_transfer* pTransfer);
    void handleCompletion(libusb_transfer* pTransfer);
    void takeReport(const libusb_transfer* pTransfer, const char* pszErrorLine);
    Candidate tryDevice(libusb_device* pDevice, const UsbDeviceInfo& request, bool bTakeWildcard,
                        QString* pstrSerial);
    bool allocateTransfers();
    void startReading(quint8 readEndpoint);
    void closeHandle();
    void stopReading();
    void freeTransfers();

    std::shared_ptr<UsbBackend> m_pBackend;
    libusb_device** m_pDeviceList = nullptr;
    libusb_context* m_pContext = nullptr;
    libusb_device_handle* m_pHandle = nullptr;
    libusb_transfer* m_pReadTransfer = nullptr;
    libusb_transfer* m_pReadTransfer2 = nullptr;
    unsigned char* m_pReadBuffer = nullptr;
    unsigned char* m_pReadBuffer2 = nullptr;
    // Whether the library holds each transfer: its buffer may be neither freed nor reused until it comes back.
    bool m_bReadInFlight = false;
    bool m_bReadInFlight2 = false;
    // Set while close waits for the cancellations: completions then end instead of resubmitting.
    bool m_bStopping = false;
    int m_iClaimedInterface = -1;
};
