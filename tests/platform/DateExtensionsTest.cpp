/*
 * Runs a table of time texts through dateWithString, with the en_US locale and GMT, and compares
 * each result with the expected moment or with an invalid date.
 */
#include "DateExtensions.h"

#include <gtest/gtest.h>

TEST(DateExtensions, StoredTimesReadWithOneDigitFieldsBetweenSeparators)
{
    const QTimeZone gmt = DateExtensions::GMTTimeZone();
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString packed = QStringLiteral("yyyyMMddHHmmss");
    struct Case
    {
        const char *text;
        QString format;
        QDateTime expected; // invalid: no date
    };
    // "2024-3-1 5:4:1" reads as 05:04:01 on 1 March because separators end the short fields.
    // "20240301054510" fills the packed format with 14 digits, while "2024031054510" has 13 and
    // gives no date. Month 13, a missing time and trailing text are refused as well.
    const Case cases[] = {
        // the seeds the channel screens store when no download time is known yet
        {"2014-3-24 00:00:00", stamp, QDateTime(QDate(2014, 3, 24), QTime(0, 0), gmt)},
        {"2014-5-13 00:00:00", stamp, QDateTime(QDate(2014, 5, 13), QTime(0, 0), gmt)},
        {"2024-03-01 05:45:10", stamp, QDateTime(QDate(2024, 3, 1), QTime(5, 45, 10), gmt)},
        {"2024-3-1 5:4:1", stamp, QDateTime(QDate(2024, 3, 1), QTime(5, 4, 1), gmt)},
        {"2024-12-31 23:59:59", stamp, QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), gmt)},
        {"20240301054510", packed, QDateTime(QDate(2024, 3, 1), QTime(5, 45, 10), gmt)},
        // a packed format has no separators to tell one digit from two
        {"2024031054510", packed, QDateTime()},
        {"2014-13-24 00:00:00", stamp, QDateTime()},
        {"2014-3-24", stamp, QDateTime()},
        {"2014-3-24 00:00:00 extra", stamp, QDateTime()},
        {"not a date", stamp, QDateTime()},
        {"", stamp, QDateTime()},
    };
    for (const Case &c : cases) {
        const QDateTime read = DateExtensions::dateWithString(QString::fromUtf8(c.text), c.format, "en_US", "GMT");
        // Validity is compared for every row, the moment only where a date is expected.
        EXPECT_EQ(read.isValid(), c.expected.isValid()) << c.text;
        if (c.expected.isValid())
            EXPECT_EQ(read, c.expected) << c.text;
    }
}
