#!/usr/bin/env bash
# Completes dataquery-mock command lines with its generated completion script, as bash would,
# and compares what it offers with what the mock takes.
# Usage: mock_bash_completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
# shellcheck source-path=SCRIPTDIR source=completion_check.sh
source "$(dirname "$0")/completion_check.sh" _dataquery_mock
mkdir suites conf.yaml
touch data.db pass.txt rules.yaml more.yml notes.txt suites/inner.yaml suites/inner.txt

p=dataquery-mock
all="--bind --data --fault --faults --framing --help --password-file --password-type --port --seed --user"
# Options: the mock takes no other words, so an empty word is offered them too.
check "$all" $p ''
check "$all" $p -
check "--password-file --password-type" $p --pa
check "--fault --faults --framing" $p --f
check "--help" $p --h
check "$all" $p --help ''
# An option's value is skipped, in both spellings.
check "--seed" $p --port 9080 --se
check "--bind" $p --port = 9080 --b
check "--user" $p --fault '{close: true}' --u
# A word list's words.
check "any digest text" $p --password-type ''
check "digest" $p --password-type d
check "digest" $p --port 0 --password-type = d
check "close length" $p --framing ''
check "close" $p --framing = c
check "" $p --framing x
# Any file after --data and --password-file.
check "conf.yaml data.db more.yml notes.txt pass.txt rules.yaml suites" $p --data ''
check "pass.txt" $p --password-file pa
check "pass.txt" $p --password-file = pa
check "data.db" $p --user bob --data = d
# After --faults: YAML files and the folders to look into, each once.
check "conf.yaml more.yml rules.yaml suites" $p --faults ''
check "conf.yaml more.yml rules.yaml suites" $p --faults =
check "rules.yaml" $p --faults r
check "more.yml" $p --faults = m
check "" $p --faults no
check "suites/inner.yaml" $p --faults suites/
# Nothing after an option taking other text.
for option in --port --seed --user --bind --fault; do
  check "" $p "$option" ''
  check "" $p "$option" = ''
done
check "" $p --user d

report "dataquery-mock bash completion"
