#pragma once

#include <QString>

namespace orv::app {

// The application title; it heads the standard error report.
inline const QString kApplicationTitle = QStringLiteral("ORVANTE");

// Every modal box the program shows goes through this interface, so tests can record them.
// Each call returns when the operator has closed the box.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void error(const QString& text, const QString& caption) = 0;
    virtual void warning(const QString& text, const QString& caption) = 0;
    virtual void info(const QString& text, const QString& caption) = 0;
    virtual void plain(const QString& text, const QString& caption) = 0;  // no icon
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(const QString& text) = 0;
};

// The text of the standard error report: the message with a full stop appended when its last
// character's code is above that of the full stop.
QString standardReportText(const QString& message);

// The standard error report: error icon, the application title as caption.
void reportError(Messages& messages, const QString& message);

// The boxes the operator sees.
class MessageBoxes final : public Messages {
public:
    void error(const QString& text, const QString& caption) override;
    void warning(const QString& text, const QString& caption) override;
    void info(const QString& text, const QString& caption) override;
    void plain(const QString& text, const QString& caption) override;
    bool confirm(const QString& text) override;
};

}  // namespace orv::app
