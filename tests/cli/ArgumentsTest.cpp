/*
 * Checks how the load command's arguments are parsed. Each option should land in its field of
 * LoadArguments. Each misuse should throw a UsageError whose message names the mistake and never
 * echoes a password value. The help text should name every option, both settings files and the
 * exit statuses 0 to 3.
 */
#include <gtest/gtest.h>

#include "cli/LoadArguments.h"

namespace orv::cli {
namespace {

using std::chrono::seconds;

// Takes the vector by value so a test can pass a brace list straight in.
LoadArguments parsed(std::vector<std::string> args) { return parseLoadArguments(args); }

TEST(LoadArgumentsTest, ReadsEveryOption) {
    // Mixes the spaced and the "=" forms; "products,users" should set produtos and usuarios but
    // leave clientes false.
    const LoadArguments all = parsed({"--all", "--tables", "products,users", "--full-users", "--retry-for=2h",
                                      "--wait-free", "--parallel", "4"});
    EXPECT_TRUE(all.all);
    EXPECT_EQ(all.options, (load::LoadOptions{.produtos = true, .clientes = false, .usuarios = true, .cargaCompleta = true}));
    // "2h" is read as 2 × 3600 = 7200 seconds.
    EXPECT_EQ(all.retryFor, seconds(7200));
    EXPECT_TRUE(all.waitFree);
    EXPECT_EQ(all.parallel, 4u);

    // --till may repeat, in either form, and the addresses keep their order.
    const LoadArguments some = parsed({"--till", "10.0.0.2", "--till=10.0.0.3"});
    EXPECT_EQ(some.tills, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(some.options, load::LoadOptions{});  // every table, users not emptied
    // Neither retryFor nor parallel is set when its option is absent.
    EXPECT_FALSE(some.retryFor);
    EXPECT_FALSE(some.parallel);

    // --help is honoured even after an unknown option, instead of throwing.
    EXPECT_TRUE(parsed({"--bogus", "--help"}).help);
}

TEST(LoadArgumentsTest, RefusesMistakesWithAMessageNamingThem) {
    // Each case pairs the arguments with a fragment the error message must contain.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, "--all ou --till"},
        {{"--all", "--till", "10.0.0.2"}, "não os dois"},
        {{"--till"}, "--till precisa de um endereço"},
        {{"--till="}, "--till precisa de um endereço"},
        {{"--all", "--tables", "products,prices"}, "\"prices\""},
        {{"--all", "--tables", ""}, "tabela desconhecida"},
        {{"--all", "--tables", "users", "--tables", "products"}, "mais de uma vez"},
        {{"--all", "--retry-for", "2 hours"}, "--retry-for: \"2 hours\""},
        {{"--all", "--parallel", "0"}, "de 1 a 64"},
        {{"--all", "--parallel", "65"}, "de 1 a 64"},
        {{"--all", "--parallel", "x"}, "de 1 a 64"},
        {{"--all=yes"}, "--all não leva valor"},
        {{"--all", "extra"}, "\"extra\""},
        {{"--all", "--password", "secret"}, "nunca vai na linha de comando"},
    };
    for (const auto& [args, expected] : cases) {
        try {
            parseLoadArguments(args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(args);
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
            // A password given on the command line must not reach any message.
            EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
        }
    }
}

TEST(LoadArgumentsTest, HelpNamesEveryOptionAndExitStatus) {
    const std::string help = loadHelpText();
    // The "\n  0 " style items require each exit status to open its own indented line.
    for (const char* item : {"--all", "--till", "--tables", "products", "customers", "users", "--full-users",
                             "--retry-for", "--wait-free", "--parallel", "--help", "sys.txt", "banco.txt",
                             "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 "})
        EXPECT_NE(help.find(item), std::string::npos) << item;
}

}  // namespace
}  // namespace orv::cli
