// `shoal pack SRC OUT`: builds a content set (and optionally the application package layout).
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/Commands.h"
#include "tools/pack/ContentPacker.h"
#include "tools/pack/Progress.h"

namespace shoal::tools {

void AddPackCommand(CLI::App& cli, int& exitCode) {
  // An empty package or sign string means the option was not given; the callback tests for that.
  struct Args {
    std::string source, out, package, sign;
    bool noCopies = false;
    bool unsignedSet = false;
  };
  // Held by shared pointer because the parser fills it and the callback reads it after this
  // function has returned.
  auto args = std::make_shared<Args>();
  CLI::App* cmd =
      cli.add_subcommand("pack", "Build a content set from a source folder (see docs/content.md)");
  cmd->add_option("SRC", args->source, "Source folder holding content.json")
      ->required()
      ->check(CLI::ExistingDirectory);
  cmd->add_option("OUT", args->out, "Folder to write the content set into (created when missing)")
      ->required();
  cmd->add_option("--package", args->package,
                  "Also write the application package layout (datas/, Serverdatas/, datas/version.json, "
                  "the package files) into this folder");
  cmd->add_flag("--no-copies", args->noCopies,
                "With --package: leave out the copies of the files, so a first start downloads everything");
  cmd->add_option("--sign", args->sign,
                  "Ed25519 private key file (PEM, or 64 hex digits of the seed) to sign with; default: "
                  "SRC/content-sign.key, made on the first pack")
      ->check(CLI::ExistingFile);
  cmd->add_flag("--unsigned", args->unsignedSet,
                "Write no signature (for development servers; a shell accepts it only with "
                "allowUnsignedContent)");
  cmd->callback([args, &exitCode] {
    PackOptions o;
    o.source = args->source;
    o.out = args->out;
    // packageDir and signKey are assigned only when given; otherwise they keep the defaults of
    // PackOptions.
    if (!args->package.empty()) o.packageDir = args->package;
    if (!args->sign.empty()) o.signKey = args->sign;
    o.sign = !args->unsignedSet;
    // Tested before PackContent is called, so a contradictory command line packs nothing and gives
    // status 2, while a packing error further down gives 1.
    if (args->unsignedSet && !args->sign.empty()) {
      std::cerr << "shoal pack: --sign and --unsigned exclude each other" << std::endl;
      exitCode = 2;
      return;
    }
    o.packageCopies = !args->noCopies;
    // The progress function holds the bar by reference, so the bar has to stay in scope for the
    // whole PackContent call.
    ProgressBar bar;
    o.progress = [&bar](size_t done, size_t total, const std::string& what) { bar.Show(done, total, what); };
    try {
      PackResult r = PackContent(o);
      // The bar is finished before the result is printed, so the two do not mix on the terminal.
      // The failure branch does the same before its message.
      bar.Finish();
      std::cout << "packed " << r.file.size() << " files and " << r.fileserver.size() << " on-demand files ("
                << r.totalBytes << " bytes) into " << args->out << std::endl;
      // An empty publicKeyHex marks an unsigned set. The key file and sequence number are printed
      // only for a signed one, and the note on content.pub only when a package folder was given as
      // well.
      if (!r.publicKeyHex.empty())
        std::cout << "signed with " << r.keyFile.string() << " (seq " << r.seq << "); content key "
                  << r.publicKeyHex
                  << (args->package.empty() ? "" : ", written into the package as content.pub") << std::endl;
      else
        std::cout << "unsigned: only a shell with allowUnsignedContent accepts it" << std::endl;
      exitCode = (0);
    } catch (const PackError& e) {
      bar.Finish();
      std::cerr << "shoal pack: " << e.what() << std::endl;
      exitCode = (1);
    }
  });
}

}  // namespace shoal::tools
