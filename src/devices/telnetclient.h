// A Telnet client for links that pass text: it declines every option, logs in with the given credentials
// and hands the received text on.
#pragma once

#include "devices/telnetprotocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>

class QTcpSocket;

// A Telnet client for a program that passes text on: it connects, refuses every option the server offers or asks
// for, answers the server's login and password prompts with the credentials it was given, and hands the
// received text on as it arrives. Data goes out as bytes with IAC doubled.
//
// Login: a prompt is "ogin:" or "assword:" at the end of what the server has sent so far (blanks after it do not
// count), so a banner line such as "Last login: ..." is not mistaken for one. The first prompt raises
// loginRequired() when no credentials are known yet; login() answers it then, or any later prompt at once.
// After the password, a reply that says "incorrect", "failed" or "denied", or that ends in a prompt again, counts
// as a failed login (the prompts are then left to the user); any other reply as a successful one.
class TelnetClient : public QObject
{
    Q_OBJECT

public:
    explicit TelnetClient(QObject* pParent = nullptr);
    ~TelnetClient() override;

    // Connects and waits at most iTimeoutMs; true when connected (at once when already connected).
    bool connectToHost(const QString& strHost, quint16 uPort, int iTimeoutMs = 30000);
    bool isConnected() const;
    // The strings are sent as given (the caller adds the line end), encoded as UTF-8.
    void login(const QString& strUser, const QString& strPassword);
    // The bytes are sent as given, for a caller whose line end is not text.
    void login(const QByteArray& baUser, const QByteArray& baPassword);
    // Sends bytes with every IAC doubled; returns baData's size when handed to the connection, -1 when there is
    // none (a client that has lost its server never takes data again).
    qint64 sendData(const QByteArray& baData);
    // Asks the server to log us out (IAC DO LOGOUT).
    void logout();
    // Sends what is pending and closes the connection.
    void close();

Q_SIGNALS:
    void message(const QString& strText);
    void loginRequired();
    void loginFailed();
    void loggedOut();
    void loggedIn();
    void connectionError(QAbstractSocket::SocketError eError);

private Q_SLOTS:
    void slotReadyRead();
    void slotError(QAbstractSocket::SocketError eError);

private:
    enum LoginState { WaitingForPrompt, UserSent, PasswordSent, LoginOver };
    enum Prompt { NoPrompt, UserPrompt, PasswordPrompt };

    void watchLogin(const QByteArray& baData);
    Prompt promptAtEnd() const;
    void answerPrompt(Prompt ePrompt);
    void send(const QByteArray& baRaw);

    QTcpSocket* m_pSocket = nullptr;
    TelnetProtocol m_protocol;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    LoginState m_eLogin = WaitingForPrompt;
    Prompt m_ePendingPrompt = NoPrompt;  // a prompt that waits for login()
    bool m_bHaveCredentials = false;
    bool m_bLoginRequested = false;
    QByteArray m_baUser;
    QByteArray m_baPassword;
    QByteArray m_baTail;  // the end of the data received so far, where a prompt is looked for
};
