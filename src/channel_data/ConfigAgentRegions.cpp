// The region words that replace the numeric region codes of a channel's "geo" text when a channel
// list is stored: the Chinese name, ",", and the pinyin (as the list has always spelled them, "shannxi" included).
#include "ConfigAgent.h"

#include "TextRules.h"

#include <QHash>

namespace {

// Codes 1 and 2 name single cities, Guangzhou and Changsha, whose provinces have their own entries
// under 44 and 43. A channel meant for the whole province therefore needs the province's code.
const QHash<int, QString> &regionWords()
{
    // Built on the first call and shared from then on, so the returned reference stays valid until
    // the program ends.
    static const QHash<int, QString> words{
        {1, QStringLiteral("广州,guangzhou")},      {2, QStringLiteral("长沙,changsha")},
        {11, QStringLiteral("北京,beijing")},       {12, QStringLiteral("天津,tianjin")},
        {13, QStringLiteral("河北,hebei")},         {14, QStringLiteral("山西,shanxi")},
        {15, QStringLiteral("内蒙古,neimenggu")},   {21, QStringLiteral("辽宁,liaoning")},
        {22, QStringLiteral("吉林,jilin")},         {23, QStringLiteral("黑龙江,heilongjiang")},
        {31, QStringLiteral("上海,shanghai")},      {32, QStringLiteral("江苏,jiangsu")},
        {33, QStringLiteral("浙江,zhejiang")},      {34, QStringLiteral("安徽,anhui")},
        {35, QStringLiteral("福建,fujian")},        {36, QStringLiteral("江西,jiangxi")},
        {37, QStringLiteral("山东,shandong")},      {41, QStringLiteral("河南,henan")},
        {42, QStringLiteral("湖北,hubei")},         {43, QStringLiteral("湖南,hunan")},
        {44, QStringLiteral("广东,guangdong")},     {45, QStringLiteral("广西,guangxi")},
        {46, QStringLiteral("海南,hainan")},        {50, QStringLiteral("重庆,chongqing")},
        {51, QStringLiteral("四川,sichuan")},       {52, QStringLiteral("贵州,guizhou")},
        {53, QStringLiteral("云南,yunnan")},        {54, QStringLiteral("西藏,xizang")},
        {61, QStringLiteral("陕西,shannxi")},       {62, QStringLiteral("甘肃,gansu")},
        {63, QStringLiteral("青海,qinghai")},       {64, QStringLiteral("宁夏,ningxia")},
        {65, QStringLiteral("新疆,xinjiang")},      {71, QStringLiteral("台湾,taiwan")},
        {81, QStringLiteral("香港,xianggang")},     {82, QStringLiteral("澳门,aomen")},
    };
    return words;
}

} // namespace

QString ConfigAgent::cityforcode(const QString &code)
{
    // The second argument is what the lookup returns for a number not in the table, so "99" comes
    // back as "99".
    return regionWords().value(Text::intValue(code), code);
}

// Order and duplicates are kept, but the number of pieces is not: "11,99" becomes "北京,beijing,99",
// three pieces from two. Positions in the result therefore cannot be matched with positions in the
// code list.
QString ConfigAgent::shiftgeo(const QString &geo)
{
    QStringList words;
    for (const QString &piece : Text::split(geo, QStringLiteral(",")))
        words.append(cityforcode(piece));
    return words.join(QStringLiteral(","));
}
