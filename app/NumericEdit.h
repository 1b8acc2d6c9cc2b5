#pragma once

#include <QLineEdit>
#include <QLocale>

#include <optional>

namespace orv::app {

// An edit for a whole number without bounds, shown with digit grouping and negative numbers in
// parentheses ("1.234", "(15)"). Digits, a sign, parentheses and the group separator may be
// typed; the text is formatted again when editing ends.
class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget* parent = nullptr);

    // The number shown; an empty field counts as the default value. Text that is not a whole
    // number (a lone sign, say) also gives the default.
    qint64 value() const;
    void setValue(qint64 value);

    qint64 defaultValue() const { return default_; }
    void setDefaultValue(qint64 value) { default_ = value; }

    static QString format(qint64 value, const QLocale& locale = QLocale());
    static std::optional<qint64> parse(const QString& text, const QLocale& locale = QLocale());

private:
    void reformat();

    qint64 default_ = 0;
};

}  // namespace orv::app
