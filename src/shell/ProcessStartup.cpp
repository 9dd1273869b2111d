/*
 * On the first start, and on each later start whose bundle version differs from the one kept under
 * "lastversion", drops two cached XML documents and copies the bundled ones into their place. A
 * start with an unchanged version leaves both cached files as they are. The delegate name is
 * chosen after that check, from the device idiom alone.
 */
#include "ProcessStartup.h"

#include "AtomicFile.h"
#include "Bundle.h"
#include "Device.h"
#include "FilePathHelper.h"
#include "UserDefaults.h"

#include <QFile>

namespace {

// Copies a resource into the caches folder byte for byte; a resource that cannot be read
// writes nothing.
void seedFromResource(const QString &resource, const QString &target)
{
    const QString source = Bundle::pathForResource(resource, QStringLiteral("xml"));
    QFile file(source);
    if (source.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    AtomicFile::write(target, file.readAll());
}

} // namespace

void ProcessStartup::syncCachesWithBundleVersion()
{
    FilePathHelper &files = FilePathHelper::getInstance();
    const QString engineConfigPath = files.getAPPCachePath() + QStringLiteral("/DiruEngineConfig.xml");
    const QString channelListPath = files.getAPPCachePath() + QStringLiteral("/channelslist.xml");

    const QString bundleVersion = Bundle::version();
    UserDefaults &defaults = UserDefaults::standard();
    const QString lastVersion = defaults.stringForKey(QStringLiteral("lastversion"));
    // The null test matters on a first start: in Qt a null string equals an empty one, so an empty
    // bundle version would otherwise pass as already seen and nothing would be seeded.
    if (!lastVersion.isNull() && lastVersion == bundleVersion)
        return;

    files.deleteFile(engineConfigPath);
    files.deleteFile(channelListPath);
    defaults.setString(bundleVersion, QStringLiteral("lastversion"));
    // A file that outlived the delete above is kept, not overwritten.
    if (!files.isFileExist(engineConfigPath))
        seedFromResource(QStringLiteral("DiruEngineConfig"), engineConfigPath);
    if (!files.isFileExist(channelListPath))
        seedFromResource(QStringLiteral("channelslist"), channelListPath);
}

QString ProcessStartup::delegateClassNameForIdiom()
{
    return Device::idiom() == Device::Idiom::Tablet ? QStringLiteral("AppDelegate_main")
                                                    : QStringLiteral("AppDelegate_iphone");
}

QString ProcessStartup::run()
{
    syncCachesWithBundleVersion();
    return delegateClassNameForIdiom();
}
