#pragma once

#include "api/session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <optional>

// The view-models of the sign-in pages: login, registration, the PIN pad and the PIN change with
// its notice. Each works on the session it is given; the pages only lay out what they hold.
namespace corvane::ui {

// The form checks of the sign-in pages: the error text of a field, or nullopt when it passes.
namespace sign_in_checks {
std::optional<QString> name(const QString &text);
std::optional<QString> email(const QString &text);
std::optional<QString> newPin(const QString &text);
std::optional<QString> currentPin(const QString &text);
std::optional<QString> repeat(const QString &pin, const QString &repeat);
} // namespace sign_in_checks

// Stores `text` in `field`; whether it changed.
inline bool assign(QString &field, const QString &text)
{
    if (field == text)
        return false;
    field = text;
    return true;
}

// The text of the card that tells why the session ended, or empty for a code that gets no card.
QString signOutReasonText(const std::optional<QString> &code);

// The text shown for a failed server call: the server's message, the address refusal as it
// stands, otherwise "no connection" with (when `withCause`) the failure's own text.
QString failureText(std::exception_ptr error, bool withCause);

class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::Session *session READ session WRITE setSession NOTIFY updated)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY updated)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY updated)
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(bool serverShown READ serverShown NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(QString reason READ reason NOTIFY updated)
public:
    static constexpr int kTapsToShowServer = 7;

    explicit LoginViewModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    // Takes the server text from the session's client; done once, by the page or the test.
    void setSession(Session *session);
    QString server() const { return m_server; }
    void setServer(const QString &text) { if (assign(m_server, text)) emit updated(); }
    QString email() const { return m_email; }
    void setEmail(const QString &text) { if (assign(m_email, text)) emit updated(); }
    QString pin() const { return m_pin; }
    void setPin(const QString &text) { if (assign(m_pin, text)) emit updated(); }
    bool busy() const { return m_busy; }
    bool serverShown() const { return m_taps >= kTapsToShowServer; }
    QString error() const { return m_error; }
    QString reason() const;

    Q_INVOKABLE void tapLogo();
    // Starts one sign-in unless one is running.
    Q_INVOKABLE void submit();

signals:
    void updated();

private:
    QCoro::Task<void> run();

    QPointer<Session> m_session;
    QString m_server;
    QString m_email;
    QString m_pin;
    bool m_busy = false;
    int m_taps = 0;
    QString m_error;
};

// What the registration and the PIN change share: the session, busy, the form's error and the
// errors by field, and a submit that runs the form's own checks before anything is sent.
class PinFormModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(corvane::Session *session READ session WRITE setSession NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY updated)
public:
    Session *session() const { return m_session; }
    void setSession(Session *session);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QVariantMap fieldErrors() const { return m_fieldErrors; }

    // Checks the form; when it passes and nothing runs, sends it.
    Q_INVOKABLE void submit();

signals:
    void updated();
    // The form has done its work (or the session moved on): the page closes.
    void done();

protected:
    explicit PinFormModel(QObject *parent = nullptr) : QObject(parent) {}
    // Called with a newly set session.
    virtual void adopt(Session *session) { Q_UNUSED(session); }
    // The errors of the form's own checks by field; empty when it may be sent.
    virtual QVariantMap check() const = 0;
    virtual QCoro::Task<void> send() = 0;

    QPointer<Session> m_session;
    bool m_busy = false;
    QString m_error;
    QVariantMap m_fieldErrors;
};

class RegisterViewModel : public PinFormModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY updated)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY updated)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY updated)
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY updated)
    Q_PROPERTY(QString pin2 READ pin2 WRITE setPin2 NOTIFY updated)
public:
    explicit RegisterViewModel(QObject *parent = nullptr);

    QString server() const { return m_server; }
    void setServer(const QString &text) { if (assign(m_server, text)) emit updated(); }
    QString name() const { return m_name; }
    void setName(const QString &text) { if (assign(m_name, text)) emit updated(); }
    QString email() const { return m_email; }
    void setEmail(const QString &text) { if (assign(m_email, text)) emit updated(); }
    QString pin() const { return m_pin; }
    void setPin(const QString &text) { if (assign(m_pin, text)) emit updated(); }
    QString pin2() const { return m_pin2; }
    void setPin2(const QString &text) { if (assign(m_pin2, text)) emit updated(); }

    // done(): the account was made and signed in.

private:
    void adopt(Session *session) override;
    QVariantMap check() const override;
    QCoro::Task<void> send() override;

    QString m_server;
    QString m_name;
    QString m_email;
    QString m_pin;
    QString m_pin2;
};

class PinPadModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::Session *session READ session WRITE setSession NOTIFY updated)
    Q_PROPERTY(QString digits READ digits NOTIFY updated)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
public:
    static constexpr int kMinDigits = 4;
    static constexpr int kMaxDigits = 6;

    explicit PinPadModel(QObject *parent = nullptr);

    Session *session() const { return m_session; }
    void setSession(Session *session);
    QString digits() const { return m_digits; }
    static QStringList keys();
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // "0"–"9", "⌫" or "OK".
    Q_INVOKABLE void tap(const QString &key);
    // Signs out so that another account can sign in; also while an unlock runs.
    Q_INVOKABLE void signOut();

signals:
    void updated();

private:
    QCoro::Task<void> unlock();

    QPointer<Session> m_session;
    QString m_digits;
    bool m_busy = false;
    QString m_error;
};

class ChangePinViewModel : public PinFormModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool required READ required NOTIFY updated)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY updated)
    Q_PROPERTY(QString newPin READ newPin WRITE setNewPin NOTIFY updated)
    Q_PROPERTY(QString repeat READ repeat WRITE setRepeat NOTIFY updated)
public:
    explicit ChangePinViewModel(QObject *parent = nullptr);

    bool required() const { return m_session && m_session->pinChangeRequired(); }
    QString current() const { return m_current; }
    void setCurrent(const QString &text) { if (assign(m_current, text)) emit updated(); }
    QString newPin() const { return m_newPin; }
    void setNewPin(const QString &text) { if (assign(m_newPin, text)) emit updated(); }
    QString repeat() const { return m_repeat; }
    void setRepeat(const QString &text) { if (assign(m_repeat, text)) emit updated(); }

    // Whether to ask the driver now to change the PIN: only for a flagged account and once per run;
    // asking marks the session as asked.
    Q_INVOKABLE bool takeNotice();

    // done(): the change ended (done, or the session was locked or ended).

private:
    QVariantMap check() const override;
    QCoro::Task<void> send() override;

    QString m_current;
    QString m_newPin;
    QString m_repeat;
};

} // namespace corvane::ui
