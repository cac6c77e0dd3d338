#!/usr/bin/env bash
# Completes command lines with the generated completion script, as bash would, and compares
# what it offers with what the program takes.
# Usage: bash_completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
# shellcheck source-path=SCRIPTDIR source=completion_check.sh
source "$(dirname "$0")/completion_check.sh" _dataquery_client
touch params.json pass.txt smoke.yaml

p=dataquery-client
# The first word: a command, or the options of the test run.
check "call clone diff explore load profile run secret settings" $p ''
check "explore" $p ex
# load: its schedule and report options, then files.
check "--rate" $p load smoke.yaml --ra
check "--threshold --timeout --timestamp" $p load smoke.yaml --t
check "--browser --ca-file --check --client-cert --client-key --client-key-password-file --connect-timeout --endpoint --help --http-password-file --http-user --max-cells --max-response-size --max-time --no-proxy --nonce --password-file --password-type --profile --proxy --proxy-password-file --proxy-user --timeout --timestamp --user --version --wsdl" \
  $p --
check "--password-file --password-type" $p --endpoint url --pa
# The operations come from the service description.
check "first getBrowserQueryInfo getRowCount last next previous search select test" $p call ''
check "getBrowserQueryInfo getRowCount" $p call get
# Option values are skipped when looking for the operation, in both spellings.
check "search select" $p call --max 5 se
check "search select" $p call --max = 5 se
# Each operation is offered the options it takes, and only those.
check "--comparison" $p call search --com
check "" $p call next --com
check "--ref --reverse" $p call next --re
check "" $p call select --re
check "--comparison" $p call --max 5 search --com
check "--browser --browser-name --ca-file --client-cert --client-key --client-key-password-file --connect-timeout --endpoint --fail-unsuccessful --firm --help --http-password-file --http-user --json --language --max-cells --max-response-size --max-time --no-proxy --nonce --password-file --password-type --period --profile --proxy --proxy-password-file --proxy-user --timeout --timestamp --trace --user --wsdl" \
  $p call getBrowserQueryInfo --
check "" $p call test --la
# Before the operation: every option of the command.
check "--browser --browser-name" $p call --browser
# After explore: its own options only (no --check, no --version, no call option).
explore_options="--browser --ca-file --client-cert --client-key --client-key-password-file --connect-timeout --endpoint --help --http-password-file --http-user --max-cells --max-response-size --max-time --no-proxy --nonce --password-file --password-type --profile --proxy --proxy-password-file --proxy-user --timeout --timestamp --user --wsdl"
check "$explore_options" $p explore --
check "$explore_options" $p explore --endpoint url --
check "" $p explore --ch
check "" $p explore --js
check "$explore_options" $p explore ''
check "pass.txt" $p explore --password-file pas
# A file after an option taking one, nothing after one taking other text.
check "params.json pass.txt" $p call test --params p
check "pass.txt" $p --password-file = pas
check "" $p call test --endpoint ''
check "" $p --user ''
# After run: suite files, its own options and the settings options; --json takes a file here.
check "smoke.yaml" $p run sm
check "smoke.yaml" $p run --jobs 2 sm
check "--fail-fast --filter --format" $p run smoke.yaml --f
check "" $p run smoke.yaml --jobs ''
# A choice's values.
check "nagios text" $p run smoke.yaml --format ''
check "nagios" $p run smoke.yaml --format = n
check "digest" $p call first --password-type d
check "digest text" $p --password-type ''
check "pass.txt" $p run smoke.yaml --json pas
check "pass.txt" $p run smoke.yaml --junit = pas
check "--jobs --json --junit" $p run --j

# diff and clone: their own options, with the call's (diff) and the settings options.
check "--ignore-case-columns --ignore-column --ignore-order" $p diff left right first --ignore-
check "--junit" $p diff left right --jun
check "pass.txt" $p diff left right first --junit pas
check "--timeout --timestamp --to" $p clone KTRVItemBrowser --t
check "" $p clone B --max-rows 5 --wal

report "bash completion"
