#include "nsf/headertext.h"

QString TextToSave(const QString &typed)
{
    QString text = typed;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("?"))
        text = QStringLiteral("<?>");
    return text;
}

QStringList ChipNames(qint16 chipFlags)
{
    static const char *const Chips[6] = {"Konami VRCVI", "Konami VRCVII", "FDS Sound",
                                         "MMC5 Audio",   "Namco 106",     "Sunsoft FME-07"};
    QStringList names;
    for (int bit = 0; bit < 6; ++bit) {
        if (chipFlags & (1 << bit))
            names.append(QLatin1String(Chips[bit]));
    }
    return names;
}
