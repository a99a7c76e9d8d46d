/*
 * Builds the login dialog and keeps its form consistent. The two check boxes are tied so that
 * signing in at start implies remembering, and typing in the name field drops the remembered flag
 * set by prepare(). submit() checks the input and emits loginRequested, allowing an empty password
 * only while that flag holds; LoginService then drives setBusy() and showMessage(). Closing the
 * dialog goes through reject() and emits cancelled.
 */
#include "LoginWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginWindow::LoginWindow(QWidget *parent)
    : QDialog(parent)
    , m_userName(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_remember(new QCheckBox(QStringLiteral("记住密码"), this))
    , m_autoLogin(new QCheckBox(QStringLiteral("自动登录"), this))
    , m_message(new QLabel(this))
    , m_login(new QPushButton(QStringLiteral("登录"), this))
{
    setWindowTitle(QStringLiteral("登录"));
    setObjectName(QStringLiteral("ORBLoginWindow"));
    setFixedSize(380, 290);
    // The rules select widgets by the object names set below, so renaming an object drops its
    // style.
    setStyleSheet(QStringLiteral(
        "#ORBLoginWindow { background: #f6f8fb; }"
        "#loginHeader { background: #1f5fae; color: white; font-size: 15pt; padding: 14px; }"
        "QLineEdit { border: 1px solid #c6ccd6; border-radius: 3px; padding: 5px; background: white; }"
        "QLineEdit:focus { border-color: #1f5fae; }"
        "#message { color: #c0392b; }"
        "#login { background: #1f5fae; color: white; border: none; border-radius: 3px; padding: 7px; }"
        "#login:disabled { background: #8aa6cc; }"));

    auto *header = new QLabel(QStringLiteral("登录账号"), this);
    header->setObjectName(QStringLiteral("loginHeader"));
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setPlaceholderText(QStringLiteral("用户名"));
    m_userName->setMaxLength(64);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(128);
    m_remember->setObjectName(QStringLiteral("rememberPassword"));
    m_autoLogin->setObjectName(QStringLiteral("autoLogin"));
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_login->setObjectName(QStringLiteral("login"));
    // As the default button, Enter in either field submits.
    m_login->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名"), m_userName);
    form->addRow(QStringLiteral("密码"), m_password);
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_remember);
    checks->addWidget(m_autoLogin);
    checks->addStretch();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 12, 24, 18);
    body->addLayout(form);
    body->addLayout(checks);
    body->addWidget(m_message);
    body->addStretch();
    body->addWidget(m_login);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(body);

    // Signing in at start needs the sign-in remembered.
    connect(m_autoLogin, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_remember->setChecked(true);
    });
    // Together with the handler above, sign-in at start is never left checked while remember is
    // off. The handlers stop after one round because setChecked() on a box already in that state
    // emits nothing.
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_autoLogin->setChecked(false);
    });
    // A remembered sign-in belongs to its user.
    connect(m_userName, &QLineEdit::textEdited, this, [this] {
        // textEdited fires only for typing, not for setText() in prepare(), so filling the form
        // keeps the flag.
        m_remembered = false;
        m_password->setPlaceholderText(QStringLiteral("密码"));
    });
    connect(m_login, &QPushButton::clicked, this, &LoginWindow::submit);
}

void LoginWindow::prepare(const QString &userName, bool remembered, bool autoLogin)
{
    m_userName->setText(userName);
    m_password->clear();
    // A remembered sign-in without a user name is ignored.
    m_remembered = remembered && !userName.isEmpty();
    m_password->setPlaceholderText(m_remembered ? QStringLiteral("已记住密码，可直接登录") : QStringLiteral("密码"));
    m_remember->setChecked(m_remembered);
    // Sign-in at start is shown checked only with a remembered sign-in.
    m_autoLogin->setChecked(m_remembered && autoLogin);
    m_message->clear();
    // Re-enables inputs left disabled by an earlier try. Focus then goes to the name field when it
    // is empty, else to the password.
    setBusy(false);
    (userName.isEmpty() ? m_userName : m_password)->setFocus();
}

void LoginWindow::setBusy(bool busy)
{
    // Every input and the button are disabled while a try runs, so no second request can be sent
    // until setBusy(false) or prepare() is called.
    for (QWidget *input : {static_cast<QWidget *>(m_userName), static_cast<QWidget *>(m_password),
                           static_cast<QWidget *>(m_remember), static_cast<QWidget *>(m_autoLogin),
                           static_cast<QWidget *>(m_login)})
        input->setEnabled(!busy);
    m_login->setText(busy ? QStringLiteral("正在登录…") : QStringLiteral("登录"));
    // Starting a try clears the old failure text; ending one leaves whatever showMessage() set.
    if (busy)
        m_message->clear();
}

void LoginWindow::showMessage(const QString &text)
{
    m_message->setText(text);
}

QString LoginWindow::message() const
{
    return m_message->text();
}

void LoginWindow::reject()
{
    // QDialog::reject() hides the dialog; cancelled follows both for Escape and for the close
    // button.
    QDialog::reject();
    emit cancelled();
}

void LoginWindow::submit()
{
    // The name is trimmed, but the password is sent exactly as typed.
    const QString userName = m_userName->text().trimmed();
    const QString password = m_password->text();
    if (userName.isEmpty()) {
        showMessage(QStringLiteral("请输入用户名"));
        return;
    }
    // An empty password passes only with the remembered flag, which LoginService reads as a
    // request to use the stored ticket.
    if (password.isEmpty() && !m_remembered) {
        showMessage(QStringLiteral("请输入密码"));
        return;
    }
    // The typed password goes straight to the service and is not kept.
    m_password->clear();
    emit loginRequested(userName, password, m_remember->isChecked(), m_autoLogin->isChecked());
}
