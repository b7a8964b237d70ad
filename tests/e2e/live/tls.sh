# hollowmere serve with a certificate: trusted with --ca, refused without.
cert=$HERE/../../platform/web/data/test-cert.pem
serve -- --cert "$cert" --key "$HERE/../../platform/web/data/test-key.pem"
[[ $BASE == https://* ]] || die "the server does not say https: $BASE"

GAME_ARGS=(--ca "$cert")
game trusted tls.hms
expect_output '^\[web\] GET https://127\.0\.0\.1:[0-9]+/icons/tidebreak\.png -> 200'
for i in 0 1 2; do expect_png "trusted/ Icon$i.jpg"; done

GAME_ARGS=()
game untrusted tls-untrusted.hms
expect_output '^\[remote\] sign-in failed: .*certificate'
expect_no_output 'new ser|no ser|Called'
expect_no_output '^\[web\] GET '
expect_absent "untrusted/ Icon0.jpg"
