#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace orv::app {

// The countdown's period: the minutes times 60, with 0 minutes meaning an hour. The counter is a
// 32-bit number, so a period beyond its range is cut to the range.
int countdownSeconds(qint64 minutes);

// countdownLabel: "Falta " + the seconds (a minus sign when negative) + " segundos para próxima
// atualização dos caixas".
QString countdownText(int seconds);

// lastRefreshLabel after a refresh: the locale's short date, a blank and its long time. The long time is
// taken without the time zone, which the regional time formats of the shop's systems never show.
QString refreshTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());

// lastRefreshLabel while the central server cannot be read: the time of the failed attempt.
QString refreshFailedText(const QDateTime& when, const QLocale& locale = QLocale::system());

}  // namespace orv::app
