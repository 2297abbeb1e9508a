#!/usr/bin/env bash
# A signed release, as a lab's IT makes one: with MASKFACE_SIGN_PFX and
# MASKFACE_SIGN_PASSWORD naming a throw-away code-signing certificate made here with
# openssl, cpack signs every program before it zips them. Each program in the zip
# carries a valid Authenticode signature by that certificate (osslsigncode verify), is
# the built program once the signature is taken off, and maskface.exe from the zip
# still starts and ends under Wine. The password is on no command line while cpack
# runs and in none of its output; a wrong password stops the release.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin signed_release

for tool in osslsigncode openssl; do
    command -v "$tool" >/dev/null || wine_fail "no $tool: run scripts/install-deps.sh"
done
wine_release_package
name="$RELEASE_NAME"

keys="$WINE_TEST_DIR/keys"
mkdir -p "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout "$keys/key.pem" -out "$keys/cert.pem" \
    -subj "/CN=maskface test signing/O=a lab's IT" -addext "extendedKeyUsage=codeSigning" \
    2>"$keys/openssl.log" || wine_fail "openssl made no certificate: $(cat "$keys/openssl.log")"
export SIGNING_PASSWORD="throw-away $RANDOM$RANDOM secret"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/lab.pfx" \
    -passout env:SIGNING_PASSWORD || wine_fail "openssl made no PKCS#12 file"

# osslsigncode as cpack finds it on the PATH: a wrapper that notes its command line
# (what other users could see) and runs the real one.
real_signer="$(command -v osslsigncode)"
mkdir -p "$WINE_TEST_DIR/bin"
cat >"$WINE_TEST_DIR/bin/osslsigncode" <<WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >>"$WINE_TEST_DIR/command-lines.txt"
exec "$real_signer" "\$@"
WRAPPER
chmod +x "$WINE_TEST_DIR/bin/osslsigncode"
pack() {
    (cd "$WINE_BUILD" && PATH="$WINE_TEST_DIR/bin:$PATH" MASKFACE_SIGN_PFX="$keys/lab.pfx" \
        MASKFACE_SIGN_PASSWORD="$1" cpack --config CPackConfig.cmake -B "$2") >"$2.log" 2>&1
}
leaked() { python3 -c "import os, sys; sys.exit(os.environ['SIGNING_PASSWORD'] not in open(sys.argv[1], errors='replace').read())" "$1"; }

signed="$WINE_TEST_DIR/signed"
pack "$SIGNING_PASSWORD" "$signed" ||
    wine_fail "the signed release was not made:"$'\n'"$(tail -n 20 "$signed.log")"
[ "$(wc -l <"$WINE_TEST_DIR/command-lines.txt")" -ge 5 ] ||
    wine_fail "osslsigncode did not sign each program: $(cat "$WINE_TEST_DIR/command-lines.txt")"
leaked "$WINE_TEST_DIR/command-lines.txt" &&
    wine_fail "the password stood on osslsigncode's command line"
leaked "$signed.log" && wine_fail "cpack's output shows the password"
[ -z "$(find "$signed" -name password)" ] || wine_fail "the password file was left behind"
wine_log "packed $name signed; the password on no command line and in no output"

unpacked="$WINE_TEST_DIR/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$signed/$name.zip") || wine_fail "the signed zip did not unpack"
count=0
for exe in "$unpacked/$name"/*.exe "$unpacked/$name"/english/*.exe; do
    p="${exe#"$unpacked/$name/"}"
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$exe" >"$WINE_TEST_DIR/verify.log" 2>&1 ||
        wine_fail "$p: the signature does not verify:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/verify.log")"
    grep -q "Subject: .*CN *= *maskface test signing" "$WINE_TEST_DIR/verify.log" ||
        wine_fail "$p is not signed by the test's certificate:"$'\n'"$(cat "$WINE_TEST_DIR/verify.log")"
    rm -f "$WINE_TEST_DIR/unsigned.exe"
    osslsigncode remove-signature -in "$exe" -out "$WINE_TEST_DIR/unsigned.exe" >/dev/null 2>&1 ||
        wine_fail "$p: the signature could not be taken off"
    built="$(find "$WINE_BUILD" -name "$(basename "$p")" -not -path "*/_CPack_Packages/*" \
        -not -path "*/english/*" -print -quit)"
    [[ "$p" == english/* ]] && built="$WINE_BUILD/$p"
    # Without its signature the program is the built one, but for the PE header's
    # checksum and the padding the signature left at the end.
    python3 - "$built" "$WINE_TEST_DIR/unsigned.exe" <<'PY' || wine_fail "$p: the signed program is not the built one"
import struct, sys
built, unsigned = (open(p, "rb").read() for p in sys.argv[1:])
at = struct.unpack_from("<I", built, 0x3C)[0] + 24 + 64  # OptionalHeader.CheckSum
unsigned = unsigned[:len(built)]
sys.exit(built[:at] != unsigned[:at] or built[at + 4:] != unsigned[at + 4:])
PY
    count=$((count + 1))
done
[ "$count" -ge 8 ] || wine_fail "the zip holds only $count programs"
wine_log "each of the $count programs carries a signature that verifies and is the built program"

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$unpacked/$name/maskface.exe" "$run"
wine_wait_window maskface.exe 30
wine_end_unsaved "$run"
wine_log "the signed maskface.exe starts and ends"

# A wrong password stops the release, and says which program it could not sign.
wrong="$WINE_TEST_DIR/wrong"
if pack "not the password" "$wrong"; then
    wine_fail "a release was made with a wrong password"
fi
grep -q "osslsigncode could not sign" "$wrong.log" ||
    wine_fail "the failed signing did not say so:"$'\n'"$(tail -n 20 "$wrong.log")"
[ ! -e "$wrong/$name.zip" ] || wine_fail "a zip was left by the failed signing"
wine_log "a wrong password stops the release"
