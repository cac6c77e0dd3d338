#include "shell/suite/yaml_expansion.h"

#include <sstream>
#include <unordered_map>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "shell/suite/suite_file.h"

namespace shell::suite {

namespace {

struct Size {
    std::size_t nodes = 0;
    std::size_t bytes = 0;
};

class ExpansionCounter : public YAML::EventHandler {
public:
    explicit ExpansionCounter(std::string path) : path_(std::move(path)) {}

    void OnDocumentStart(const YAML::Mark&) override { open_.push_back({}); }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        leaf(mark, anchor, {1, 0});
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        const auto found = anchors_.find(anchor);
        leaf(mark, 0, found == anchors_.end() ? Size{1, 0} : found->second);
    }
    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  const std::string& value) override {
        leaf(mark, anchor, {1, value.size()});
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(mark, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(mark, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        Size size;
        YAML::anchor_t anchor = 0;
        YAML::Mark mark;
    };

    void open(const YAML::Mark& mark, YAML::anchor_t anchor) {
        open_.push_back({{1, 0}, anchor, mark});
    }
    void close() {
        const Open done = open_.back();
        open_.pop_back();
        if (done.anchor != 0) anchors_[done.anchor] = done.size;
        add(done.mark, done.size);
    }
    void leaf(const YAML::Mark& mark, YAML::anchor_t anchor, Size size) {
        if (anchor != 0) anchors_[anchor] = size;
        add(mark, size);
    }
    // Adds to the node that holds it, and to the whole; past a bound, refused where it stands.
    void add(const YAML::Mark& mark, Size size) {
        if (open_.empty()) open_.push_back({});
        Size& into = open_.back().size;
        into.nodes += size.nodes;
        into.bytes += size.bytes;
        // Everything ends up in the document's node, so a bound on each holder is a bound on
        // the whole; each addition is within the bounds (as every size kept is), so no sum
        // wraps.
        if (into.nodes > maxExpandedNodes || into.bytes > maxExpandedBytes) {
            throw SuiteError(path_ + ":" + std::to_string(mark.line + 1) + ":" +
                             std::to_string(mark.column + 1) +
                             ": the suite is too large once its aliases are followed (more "
                             "than " +
                             std::to_string(maxExpandedNodes) + " values or " +
                             std::to_string(maxExpandedBytes / (std::size_t{1024} * 1024)) +
                             " MiB)");
        }
    }

    std::string path_;
    std::vector<Open> open_;
    std::unordered_map<YAML::anchor_t, Size> anchors_;
};

}  // namespace

void checkExpansion(const std::string& text, const std::string& path) {
    // Without an anchor there is nothing an alias could repeat.
    if (text.find('&') == std::string::npos) return;
    std::istringstream in(text);
    ExpansionCounter counter(path);
    try {
        YAML::Parser parser(in);
        while (parser.HandleNextDocument(counter)) {
        }
    } catch (const YAML::Exception&) {
        // Broken YAML: the reading that follows tells it with its place.
    }
}

}  // namespace shell::suite
