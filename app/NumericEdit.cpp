/*
 * Converts between whole numbers and their grouped, parenthesised text: the validator limits what
 * can be typed, parse strips grouping and whitespace and reads enclosing parentheses as a minus,
 * and format writes the value back when editing ends.
 */
#include "app/NumericEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <optional>

namespace orv::app {

NumericEdit::NumericEdit(QWidget* parent) : QLineEdit(parent)
{
    const QString group = QRegularExpression::escape(QLocale().groupSeparator());
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\s(]*-?[\\s\\d%1]*\\)?").arg(group)), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &NumericEdit::reformat);
}

qint64 NumericEdit::value() const { return parse(text()).value_or(default_); }

void NumericEdit::setValue(qint64 value) { setText(format(value, locale())); }

QString NumericEdit::format(qint64 value, const QLocale& locale)
{
    if (value < 0) {
        // The magnitude of the most negative number does not fit; its digits do.
        QString digits = locale.toString(value);
        // For -1234 in a locale grouping with '.', toString gives "-1.234" and the result is
        // "(1.234)".
        digits.remove(locale.negativeSign());
        return u'(' + digits + u')';
    }
    return locale.toString(value);
}

std::optional<qint64> NumericEdit::parse(const QString& text, const QLocale& locale)
{
    QString t = text;
    t.remove(locale.groupSeparator());
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    bool negative = false;
    // Only a matching pair makes the number negative; "(15" keeps its bracket, fails toLongLong
    // and gives nullopt, while a typed "-15" is read directly.
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return negative ? -v : v;
}

void NumericEdit::reformat()
{
    // Text that does not parse is left as typed rather than cleared.
    if (const auto v = parse(text(), locale()))
        setText(format(*v, locale()));
}

}  // namespace orv::app
