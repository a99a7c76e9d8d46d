#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window: user name, password, "remember" and "sign in at start",
// and one line that says why the last try failed. It only collects and
// shows; LoginService talks to the service.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);

    // Fills the form for userName; with a remembered sign-in the password may
    // stay empty.
    void prepare(const QString &userName, bool remembered, bool autoLogin);
    void setBusy(bool busy);
    void showMessage(const QString &text);
    QString message() const;

signals:
    // An empty password with useRemembered set means: use the remembered
    // sign-in.
    void loginRequested(const QString &userName, const QString &password, bool remember, bool autoLogin);
    void cancelled();

protected:
    void reject() override;

private:
    void submit();

    QLineEdit *m_userName;
    QLineEdit *m_password;
    QCheckBox *m_remember;
    QCheckBox *m_autoLogin;
    QLabel *m_message;
    QPushButton *m_login;
    bool m_remembered = false;
};
