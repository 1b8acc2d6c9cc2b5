/*
 * Turns the refresh period in minutes into a clamped count of seconds and builds the Portuguese
 * texts of the countdown and last-refresh labels. Times are shown in the locale's long time format
 * with its time-zone fields stripped out.
 */
#include "app/Schedule.h"

#include <algorithm>
#include <climits>

namespace orv::app {

namespace {

// The locale's long time format with its time-zone fields (t, tt, ...) and the blanks before
// them left out; quoted text is kept as it is.
QString longTimeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        // Every unquoted t is a zone field and is dropped together with the blanks already copied
        // before it, so "HH:mm:ss t" yields "HH:mm:ss"; a t inside quotes is kept.
        if (!quoted && c == u't') {
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

}  // namespace

int countdownSeconds(qint64 minutes)
{
    if (minutes == 0)
        return 3600;
    // Clamping the minutes to a sixtieth of the 64-bit range first keeps the multiplication from
    // overflowing before the result is cut to int.
    const qint64 seconds = std::clamp<qint64>(minutes, LLONG_MIN / 60, LLONG_MAX / 60) * 60;
    return static_cast<int>(std::clamp<qint64>(seconds, INT_MIN, INT_MAX));
}

QString countdownText(int seconds)
{
    return QStringLiteral("Falta ") + QString::number(seconds) + QStringLiteral(" segundos") +
           QStringLiteral(" para próxima atualização dos caixas");
}

QString refreshTimeText(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(when.time(), longTimeFormatWithoutZone(locale));
}

QString refreshFailedText(const QDateTime& when, const QLocale& locale)
{
    return QStringLiteral("Sem conexão às ") + locale.toString(when.time(), longTimeFormatWithoutZone(locale));
}

}  // namespace orv::app
