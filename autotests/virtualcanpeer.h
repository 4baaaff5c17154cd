#pragma once

// A test's own device on Qt's "virtualcan" bus, connected.
//
// The bus is one TCP server on 127.0.0.1:35468, which the first device on the machine starts. That port lies in the
// range the kernel hands out to outgoing connections: on a busy machine another test's connection may hold it, and
// a minute more once it has closed (TIME_WAIT), and the server cannot start then. The device is made and connected
// anew until it connects.

#include <QCanBus>
#include <QCanBusDevice>
#include <QDeadlineTimer>
#include <QDebug>
#include <QTest>

#include <memory>

inline std::unique_ptr<QCanBusDevice> connectedVirtualCanPeer(const QString& strInterface, bool bCanFd,
                                                              int iMs = 150000)
{
    const QDeadlineTimer deadline(iMs);
    for (;;) {
        QString strError;
        std::unique_ptr<QCanBusDevice> pPeer(
            QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), strInterface, &strError));
        if (!pPeer) {
            qWarning().noquote() << strError;
            return nullptr;
        }
        if (bCanFd)
            pPeer->setConfigurationParameter(QCanBusDevice::CanFdKey, true);
        if (pPeer->connectDevice()
            && QTest::qWaitFor([&pPeer]() { return pPeer->state() != QCanBusDevice::ConnectingState; },
                               int(qMin<qint64>(deadline.remainingTime(), 5000)))
            && pPeer->state() == QCanBusDevice::ConnectedState)
            return pPeer;
        if (deadline.hasExpired())
            return nullptr;
        qInfo().noquote() << QStringLiteral("the virtualcan bus did not connect (%1), trying again")
                                 .arg(pPeer->errorString());
        pPeer.reset();
        QTest::qWait(200);
    }
}
