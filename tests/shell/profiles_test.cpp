// Profiles and secrets in the system keyring, against a real Secret Service: the private
// session with GNOME Keyring that with_keyring.sh starts. Where each setting comes from,
// what the profile and secret commands do and answer, and a keyring that cannot be reached.
#include <QtTest>

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

#include "client_process.h"
#include "shell/app/keyring_secrets.h"
#include "shell/app/settings_sources.h"
#include "shell/cli/command_table.h"
#include "shell/cli/console_modes.h"
#include "shell/cli/profile_command.h"
#include "shell/cli/secret_command.h"

using namespace shell;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A command's streams: standard input from a text, the outputs kept.
class Streams {
public:
    explicit Streams(const std::string& input = {}) : input_(input) {
        in = input_.empty() ? std::tmpfile() : fmemopen(input_.data(), input_.size(), "r");
        out = std::tmpfile();
        err = std::tmpfile();
    }
    ~Streams() {
        for (std::FILE* f : {in, out, err}) std::fclose(f);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
    static QString text(std::FILE* f) {
        std::rewind(f);
        QByteArray bytes;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        return QString::fromUtf8(bytes);
    }
    QString outText() const { return text(out); }
    QString errText() const { return text(err); }

    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;

private:
    std::string input_;
};

}  // namespace

class ProfilesTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString file_;
    std::unique_ptr<SecretStore> keyring_ = systemKeyring();

    int profile(const QStringList& arguments, Streams& streams) {
        return runProfileCommand(arguments, file_, *keyring_, streams.out, streams.err);
    }
    int secret(const QStringList& arguments, Streams& streams) {
        return runSecretCommand(arguments, file_, *keyring_, streams.in, streams.out, streams.err);
    }

private Q_SLOTS:
    void init() {
        file_ = dir_.filePath(QStringLiteral("settings-%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(file_);
        qunsetenv("DATAQUERY_PROFILE");
        qunsetenv("DATAQUERY_USER");
    }

    // Option, environment, profile, the file's general settings, built-in: the first that
    // gives a setting wins.
    void precedence_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("general");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("origin");
        QTest::newRow("option over all") << "SecurityUserName"
                                         << "cli"
                                         << "env"
                                         << "prof"
                                         << "file"
                                         << "cli"
                                         << "option";
        QTest::newRow("environment over profile") << "SecurityUserName"
                                                  << ""
                                                  << "env"
                                                  << "prof"
                                                  << "file"
                                                  << "env"
                                                  << "environment";
        QTest::newRow("profile over general") << "SecurityUserName"
                                              << ""
                                              << ""
                                              << "prof"
                                              << "file"
                                              << "prof"
                                              << "profile dev";
        QTest::newRow("general without profile value") << "SecurityUserName"
                                                       << ""
                                                       << ""
                                                       << ""
                                                       << "file"
                                                       << "file"
                                                       << "settings file";
        QTest::newRow("built-in") << "SecurityUserName"
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "admin"
                                  << "built-in";
        QTest::newRow("a number from the profile") << "Timeout"
                                                   << ""
                                                   << ""
                                                   << "45"
                                                   << "12"
                                                   << "45"
                                                   << "profile dev";
        QTest::newRow("an option over a profile's number") << "Timeout"
                                                           << "7"
                                                           << ""
                                                           << "45"
                                                           << "12"
                                                           << "7"
                                                           << "option";
        QTest::newRow("an endpoint from the profile") << "EndpointURL"
                                                      << ""
                                                      << ""
                                                      << "http://dev:1/s"
                                                      << "http://general:1/s"
                                                      << "http://dev:1/s"
                                                      << "profile dev";
    }
    void precedence() {
        QFETCH(QString, setting);
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(QString, profile);
        QFETCH(QString, general);
        QFETCH(QString, expected);
        QFETCH(QString, origin);
        const std::string name = setting.toStdString();
        if (!general.isEmpty()) {
            writeFile(file_, "[General]\n" + setting.toUtf8() + "=" + general.toUtf8() + "\n");
        }
        Profile dev{"dev"};
        if (!profile.isEmpty()) dev.values.byName[name] = profile.toStdString();
        SettingsFile(file_).writeProfile(dev);

        SettingsSources sources{{}, {}, SettingsFile(file_)};
        if (!option.isEmpty()) sources.commandLine.byName[name] = option.toStdString();
        if (!environment.isEmpty()) sources.environment.byName[name] = environment.toStdString();
        const ProgramSettings resolved = resolveSettings(sources, "dev", nullptr);
        QCOMPARE(QString::fromStdString(findSetting(name)->textIn(resolved)), expected);
        QCOMPARE(resolved.profile, std::string("dev"));
        QCOMPARE(QString::fromStdString(*settingOrigins(sources, "dev").find(name)), origin);
        // Without the profile its values are not used.
        const ProgramSettings general_ = resolveSettings(sources, "", nullptr);
        if (option.isEmpty() && environment.isEmpty() && !profile.isEmpty()) {
            QVERIFY(findSetting(name)->textIn(general_) != profile.toStdString());
        }
    }

    void theProfileIsChosenByOptionThenVariable() {
        SettingsSources sources{{}, {}, SettingsFile(file_)};
        QCOMPARE(chosenProfile(sources), std::string());
        sources.environment.byName[std::string(profileChoice)] = "test";
        QCOMPARE(chosenProfile(sources), std::string("test"));
        sources.commandLine.byName[std::string(profileChoice)] = "prod";
        QCOMPARE(chosenProfile(sources), std::string("prod"));
        QVERIFY_THROWS_EXCEPTION(UnknownProfileError, resolveSettings(sources, "prod", nullptr));
    }

    void aStoredSecretIsUsedUnlessAFileOrVariableGivesOne() {
        Streams add;
        QCOMPARE(profile({"add", "dev", "--user", "deva"}, add), 0);
        Streams set("kept-in-keyring-1\nsecond line ignored\n");
        QCOMPARE(secret({"set", "password", "--profile", "dev"}, set), 0);
        QVERIFY(set.outText().contains("Stored the password of the profile dev"));

        SettingsSources sources{{}, {}, SettingsFile(file_)};
        QCOMPARE(resolveSettings(sources, "dev", keyring_.get()).service.password,
                 std::string("kept-in-keyring-1"));
        // The general settings have none of the profile's secrets.
        QCOMPARE(resolveSettings(sources, "", keyring_.get()).service.password, std::string());
        QCOMPARE(*settingOrigins(sources, "dev").find("SecurityPassword"),
                 std::string("keyring, profile dev"));
        QCOMPARE(*settingOrigins(sources, "").find("SecurityPassword"), std::string("built-in"));
        sources.environment.byName["SecurityPassword"] = "from-variable";
        QCOMPARE(resolveSettings(sources, "dev", keyring_.get()).service.password,
                 std::string("from-variable"));
        sources.commandLine.byName["SecurityPassword"] = "from-file";
        QCOMPARE(resolveSettings(sources, "dev", keyring_.get()).service.password,
                 std::string("from-file"));
        QVERIFY(!readAll(file_).contains("kept-in-keyring"));

        Streams forget;
        QCOMPARE(secret({"forget", "password", "--profile", "dev"}, forget), 0);
        QCOMPARE(
            resolveSettings({{}, {}, SettingsFile(file_)}, "dev", keyring_.get()).service.password,
            std::string());
        QVERIFY(SettingsFile(file_).profile("dev")->storedSecrets.empty());
    }

    // What a script asks before it starts anything: the settings a command line would use,
    // each with its origin, no secret shown and the keyring not read.
    void theSettingsCommandShowsWhereEachComesFrom() {
        Streams add;
        QCOMPARE(profile({"add", "dev", "--endpoint", "http://dev:1/s"}, add), 0);
        qputenv("DATAQUERY_PROXY", "http://u:url-canary@proxy:3128");
        Streams set("keyring-canary\n");
        QCOMPARE(secret({"set", "password", "--profile", "dev"}, set), 0);
        const QString passwordFile = dir_.filePath(QStringLiteral("password"));
        writeFile(passwordFile, "file-canary\n");

        const auto settings = [this](const QStringList& arguments, Streams& streams) {
            return runCommand(*findCommand("settings"), arguments,
                              {streams.in, streams.out, streams.err, file_, keyring_.get()});
        };
        Streams shown;
        QCOMPARE(settings({"--", "call", "first", "--profile", "dev", "--max", "3", "--user", "u1"},
                          shown),
                 0);
        const QString text = shown.outText();
        QVERIFY2(text.contains("profile\tdev\toption\n"), qPrintable(text));
        QVERIFY2(text.contains("endpoint\thttp://dev:1/s\tprofile dev\n"), qPrintable(text));
        QVERIFY2(text.contains("proxy\thttp://u:***@proxy:3128\tenvironment\n"), qPrintable(text));
        QVERIFY2(text.contains("user\tu1\toption\n"), qPrintable(text));
        QVERIFY2(text.contains("password\t(set)\tkeyring, profile dev\n"), qPrintable(text));
        QVERIFY2(text.contains("http-password\t(none)\tbuilt-in\n"), qPrintable(text));
        QVERIFY2(text.contains("timeout\t0\tbuilt-in\n"), qPrintable(text));

        Streams fromFile;
        QCOMPARE(settings({"--password-file", passwordFile}, fromFile), 0);
        QVERIFY(fromFile.outText().contains("password\t(set)\toption\n"));
        QVERIFY(fromFile.outText().contains(
            "endpoint\thttp://localhost:9080/BrelvoWebTier/services/DataQueryService\tbuilt-in\n"));
        for (const Streams* streams : {&shown, &fromFile}) {
            for (const char* canary : {"url-canary", "keyring-canary", "file-canary"}) {
                QVERIFY(!streams->outText().contains(QLatin1String(canary)));
            }
        }

        // A line that calls nothing, asks for help or that the command refuses: exit 2, so a
        // script starts nothing for it.
        const QList<QStringList> refused{{"--", "profile", "list"},
                                         {"--", "secret", "set", "password"},
                                         {"--", "call", "first", "--help"},
                                         {"--", "--version"},
                                         {"--", "call", "first", "--bogus"},
                                         {"--", "nothing"},
                                         {"--", "settings"}};
        for (const QStringList& line : refused) {
            Streams streams;
            QCOMPARE(settings(line, streams), 2);
            QVERIFY(streams.outText().isEmpty());
        }
        qunsetenv("DATAQUERY_PROXY");
        Streams unknown;
        QCOMPARE(settings({"--profile", "absent"}, unknown), 1);
        QVERIFY(unknown.errText().contains("There is no profile \"absent\""));
    }

    void secretCommandRefusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown kind") << QStringList{"set", "pin"} << "x\n"
                                      << 2 << "unknown kind of secret pin";
        QTest::newRow("no kind") << QStringList{"set"} << "x\n" << 2 << "missing kind";
        QTest::newRow("unknown action")
            << QStringList{"show", "password"} << "" << 2 << "unknown secret command show";
        QTest::newRow("bad profile name")
            << QStringList{"set", "password", "--profile", "a b"} << "x\n"
            << 2 << "only letters";
        QTest::newRow("empty secret") << QStringList{"set", "password"} << "\nmore\n"
                                      << 2 << "no secret";
        QTest::newRow("control character") << QStringList{"set", "http-password"} << "a\tb\n"
                                           << 2 << "http-password holds a control character";
        QTest::newRow("unknown profile")
            << QStringList{"set", "password", "--profile", "nope"} << "x\n"
            << 1 << "there is no profile \"nope\"";
    }
    void secretCommandRefusals() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Streams streams(input.toStdString());
        QCOMPARE(secret(arguments, streams), exitCode);
        QVERIFY2(streams.errText().contains(message), qPrintable(streams.errText()));
        QVERIFY(!QFile::exists(file_));  // nothing written
    }

    void profileCommands() {
        const QString passwordFile = dir_.filePath(QStringLiteral("pw"));
        writeFile(passwordFile, "profile-secret-9\n");
        Streams add;
        QCOMPARE(profile({"add", "prod", "--endpoint", "http://u:urlpw@prod:8/s", "--user", "ops",
                          "--password-file", passwordFile, "--production"},
                         add),
                 0);
        QVERIFY(add.outText().contains("Added the profile prod (production)"));
        // The URL's password is not kept, and the user is told so with the ways to give one.
        QVERIFY2(add.outText().contains("The password inside the URL of --endpoint is not kept"),
                 qPrintable(add.outText()));
        QVERIFY(add.outText().contains("secret set http-password --profile prod"));
        QVERIFY(!add.outText().contains("urlpw"));
        Streams addTest;
        QCOMPARE(profile({"add", "test", "--timeout", "5"}, addTest), 0);

        Streams list;
        QCOMPARE(profile({"list"}, list), 0);
        const QString listed = list.outText();
        QVERIFY2(listed.contains(QRegularExpression("prod +http://u@prod:8/s +ops +password +yes")),
                 qPrintable(listed));
        QVERIFY2(
            listed.contains(QRegularExpression("test +http://localhost:9080\\S* +admin +- +no")),
            qPrintable(listed));
        Streams show;
        QCOMPARE(profile({"show", "prod"}, show), 0);
        QVERIFY(show.outText().contains("SecurityUserName = ops"));
        QVERIFY(show.outText().contains("Secrets in the system keyring: password"));
        for (const QString& text : {listed, show.outText(), QString::fromUtf8(readAll(file_))}) {
            QVERIFY(!text.contains("profile-secret-9"));
            QVERIFY(!text.contains("urlpw"));
        }
        SettingsSources sources{{}, {}, SettingsFile(file_)};
        const ProgramSettings prod = resolveSettings(sources, "prod", keyring_.get());
        QCOMPARE(prod.service.password, std::string("profile-secret-9"));
        QVERIFY(prod.production);

        // Changing one setting keeps the others.
        Streams change;
        QCOMPARE(profile({"add", "prod", "--browser", "Other"}, change), 0);
        QVERIFY(change.outText().contains("Changed the profile prod"));
        QCOMPARE(SettingsFile(file_).profile("prod")->values.find("SecurityUserName"),
                 std::string("ops"));

        Streams remove;
        QCOMPARE(profile({"remove", "prod"}, remove), 0);
        QVERIFY(!SettingsFile(file_).profile("prod"));
        QCOMPARE(keyring_->read(keyringKey("prod", *findSecret("password"))), std::nullopt);
    }

    void profileCommandRefusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad name") << QStringList{"add", "dev/x"} << 2 << "only letters";
        QTest::newRow("unknown option")
            << QStringList{"add", "dev", "--colour", "red"} << 2 << "unknown argument --colour";
        QTest::newRow("a bad number") << QStringList{"add", "dev", "--timeout", "soon"} << 2
                                      << "bad number 'soon' for --timeout";
        QTest::newRow("no name") << QStringList{"show"} << 2 << "missing profile name";
        QTest::newRow("no action") << QStringList{} << 2 << "missing profile command";
        QTest::newRow("unknown profile")
            << QStringList{"show", "nope"} << 1 << "there is no profile \"nope\"";
        QTest::newRow("remove unknown") << QStringList{"remove", "nope"} << 1 << "no profile";
    }
    void profileCommandRefusals() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        Streams streams;
        QCOMPARE(profile(arguments, streams), exitCode);
        QVERIFY2(streams.errText().contains(message), qPrintable(streams.errText()));
        QVERIFY(!QFile::exists(file_));
    }

    // Without a session bus: nothing is written anywhere, and the message says what to use
    // instead; a call that needs a stored secret says the keyring cannot be reached.
    void aKeyringThatCannotBeReached() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString config = dir_.filePath(QStringLiteral("unreachable"));
        environment.insert("XDG_CONFIG_HOME", config);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        environment.remove("DISPLAY");

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DQ_CLIENT_PATH), {"secret", "set", "password"});
        process.write("never-stored-7\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains("The system keyring cannot be reached"), qPrintable(err));
        QVERIFY2(err.contains("--password-file FILE or DATAQUERY_PASSWORD"), qPrintable(err));
        QVERIFY(!QFile::exists(config + "/dataquery-client/settings.ini"));

        // Forgetting says nothing was forgotten, not that nothing was stored.
        QProcess forget;
        forget.setProcessEnvironment(environment);
        forget.start(QStringLiteral(DQ_CLIENT_PATH), {"secret", "forget", "password"});
        QVERIFY(forget.waitForFinished(60000));
        const QString forgetErr = QString::fromUtf8(forget.readAllStandardError());
        QCOMPARE(forget.exitCode(), 1);
        QVERIFY2(forgetErr.contains("The system keyring cannot be reached") &&
                     forgetErr.contains("Nothing was forgotten."),
                 qPrintable(forgetErr));
        QVERIFY2(!forgetErr.contains("stored"), qPrintable(forgetErr));

        // A profile whose password the keyring is said to hold.
        const QString settings = config + "/dataquery-client/settings.ini";
        QDir().mkpath(config + "/dataquery-client");
        writeFile(settings,
                  "[Profile.dev]\nEndpointURL=http://127.0.0.1:1/s\n"
                  "StoredSecrets=password\n");
        const shelltest::ClientRun call =
            shelltest::runClient({"call", "getRowCount", "--profile", "dev"}, environment);
        QCOMPARE(call.exitCode, 1);
        QVERIFY2(call.err.contains("The password of the profile \"dev\" is kept in the system "
                                   "keyring. The system keyring cannot be reached"),
                 qPrintable(call.err));
        // A password given another way needs no keyring.
        environment.insert("DATAQUERY_PASSWORD", "given");
        const shelltest::ClientRun given =
            shelltest::runClient({"call", "getRowCount", "--profile", "dev"}, environment);
        QVERIFY2(!given.err.contains("keyring"), qPrintable(given.err));
    }
};

QTEST_GUILESS_MAIN(ProfilesTest)
#include "profiles_test.moc"
