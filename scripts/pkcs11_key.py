#!/usr/bin/env python3
"""Opens the signing key on a PKCS#11 token with exactly one login.

    pkcs11_key.py MODULE URI PIN_FILE OUT_DIR

Finds the one token and the one private key the pkcs11: URI (RFC 7512) names,
refuses a token whose PIN is locked or on its final try before logging in,
logs in once with the PIN (the file's first line), signs OUT_DIR/challenge
with the key (SHA-256) into OUT_DIR/signature, and writes the certificates on
the token into OUT_DIR/token-certs.pem, those with the key's id first.

Real tokens lock after a few wrong PINs and every signing program logs in on
its own, so this is the one place a wrong PIN is met: there is no retry.
Exit status 0, or 1 with one line on stderr saying why.
"""
import base64
import ctypes
import hashlib
import os
import sys
import urllib.parse

CK_ULONG = ctypes.c_ulong
CKF_SERIAL_SESSION = 0x4
CKF_USER_PIN_COUNT_LOW = 0x10000
CKF_USER_PIN_FINAL_TRY = 0x20000
CKF_USER_PIN_LOCKED = 0x40000
CKF_TOKEN_INITIALIZED = 0x400
CKU_USER = 1
CKA_CLASS, CKA_LABEL, CKA_VALUE, CKA_KEY_TYPE, CKA_ID = 0x0, 0x3, 0x11, 0x100, 0x102
CKO_CERTIFICATE, CKO_PRIVATE_KEY = 1, 3
CKK_RSA, CKK_EC = 0, 3
CKM_SHA256_RSA_PKCS, CKM_ECDSA = 0x40, 0x1041
CKR_NAMES = {
    0x05: "general error", 0x06: "function failed", 0x30: "device error",
    0x32: "device removed", 0xA0: "wrong PIN", 0xA1: "the PIN is not a valid PIN",
    0xA2: "the PIN's length is out of range", 0xA3: "the PIN has expired",
    0xA4: "the PIN is locked", 0xE0: "no token present", 0xE1: "unrecognised token",
}


class Refused(Exception):
    pass


class TokenInfo(ctypes.Structure):
    _fields_ = [("label", ctypes.c_char * 32), ("manufacturerID", ctypes.c_char * 32),
                ("model", ctypes.c_char * 16), ("serialNumber", ctypes.c_char * 16),
                ("flags", CK_ULONG)] + [(n, CK_ULONG) for n in (
                    "ulMaxSessionCount", "ulSessionCount", "ulMaxRwSessionCount",
                    "ulRwSessionCount", "ulMaxPinLen", "ulMinPinLen", "ulTotalPublicMemory",
                    "ulFreePublicMemory", "ulTotalPrivateMemory", "ulFreePrivateMemory")] + [
                ("hardwareVersion", ctypes.c_ubyte * 2), ("firmwareVersion", ctypes.c_ubyte * 2),
                ("utcTime", ctypes.c_char * 16)]


class Attribute(ctypes.Structure):
    _fields_ = [("type", CK_ULONG), ("pValue", ctypes.c_void_p), ("ulValueLen", CK_ULONG)]


class Mechanism(ctypes.Structure):
    _fields_ = [("mechanism", CK_ULONG), ("pParameter", ctypes.c_void_p),
                ("ulParameterLen", CK_ULONG)]


def parse_uri(uri):
    """The URI's path attributes, percent-decoded (bytes)."""
    if not uri.lower().startswith("pkcs11:"):
        raise Refused(f"the key must be a pkcs11: URI (RFC 7512), not: {uri}")
    path, _, query = uri[len("pkcs11:"):].partition("?")
    for part in filter(None, query.split("&")):
        name = part.split("=", 1)[0].lower()
        if name in ("pin-value", "pin-source"):
            # The URI is handed to the signing program as an argument.
            raise Refused("the key's URI must not hold the PIN (pin-value or pin-source): "
                          "give the PIN in its file only")
    attrs = {}
    for part in filter(None, path.split(";")):
        name, eq, value = part.partition("=")
        if not eq:
            raise Refused(f"the key's URI has an attribute without a value: {part}")
        attrs[name.lower()] = urllib.parse.unquote_to_bytes(value)
    known = {"token", "manufacturer", "serial", "model", "object", "id", "type",
             "library-manufacturer", "library-description", "library-version",
             "slot-id", "slot-description", "slot-manufacturer"}
    unknown = sorted(set(attrs) - known)
    if unknown:
        raise Refused(f"the key's URI has an attribute PKCS#11 URIs do not know: {unknown[0]}")
    if attrs.get("type", b"private") != b"private":
        raise Refused("the key's URI must name a private key (type=private)")
    if "object" not in attrs and "id" not in attrs:
        raise Refused("the key's URI must name the key by object= (its label) or id=")
    return attrs


# The functions' order in a module's function list (PKCS#11 2.40).
FUNCTIONS = """Initialize Finalize GetInfo GetFunctionList GetSlotList GetSlotInfo GetTokenInfo
    GetMechanismList GetMechanismInfo InitToken InitPIN SetPIN OpenSession CloseSession
    CloseAllSessions GetSessionInfo GetOperationState SetOperationState Login Logout
    CreateObject CopyObject DestroyObject GetObjectSize GetAttributeValue SetAttributeValue
    FindObjectsInit FindObjects FindObjectsFinal EncryptInit Encrypt EncryptUpdate EncryptFinal
    DecryptInit Decrypt DecryptUpdate DecryptFinal DigestInit Digest DigestUpdate DigestKey
    DigestFinal SignInit Sign SignUpdate SignFinal SignRecoverInit SignRecover VerifyInit Verify
    VerifyUpdate VerifyFinal VerifyRecoverInit VerifyRecover DigestEncryptUpdate
    DecryptDigestUpdate SignEncryptUpdate DecryptVerifyUpdate GenerateKey GenerateKeyPair WrapKey
    UnwrapKey DeriveKey SeedRandom GenerateRandom GetFunctionStatus CancelFunction
    WaitForSlotEvent""".split()


class FunctionList(ctypes.Structure):
    _fields_ = [("version", ctypes.c_ubyte * 2)] + [("C_" + n, ctypes.c_void_p) for n in FUNCTIONS]


class Module:
    """A module reached through its function list, the one entry point every
    module has."""

    def __init__(self, path):
        try:
            self.lib = ctypes.CDLL(path)
            get = self.lib.C_GetFunctionList
        except (OSError, AttributeError) as e:
            raise Refused(f"{path} is not a PKCS#11 module ({e})")
        table = ctypes.POINTER(FunctionList)()
        if get(ctypes.byref(table)) != 0 or not table:
            raise Refused(f"{path} is not a PKCS#11 module (no function list)")
        self.table = table.contents
        self.path = path

    def call(self, name, *args):
        function = self.lib._FuncPtr(getattr(self.table, name))
        function.restype = CK_ULONG
        return function(*args)

    def check(self, name, *args):
        rv = self.call(name, *args)
        if rv != 0:
            raise Refused(f"the token refused {name}: {CKR_NAMES.get(rv, hex(rv))}")


def text(field):
    return field.rstrip(b" \0")


def find_token(module, attrs):
    count = CK_ULONG()
    module.check("C_GetSlotList", 1, None, ctypes.byref(count))
    slots = (CK_ULONG * max(count.value, 1))()
    module.check("C_GetSlotList", 1, slots, ctypes.byref(count))
    found = []
    for slot in slots[:count.value]:
        info = TokenInfo()
        if module.call("C_GetTokenInfo", CK_ULONG(slot), ctypes.byref(info)) != 0:
            continue
        have = {"token": text(info.label), "manufacturer": text(info.manufacturerID),
                "model": text(info.model), "serial": text(info.serialNumber)}
        if info.flags & CKF_TOKEN_INITIALIZED and all(
                attrs[k] == v for k, v in have.items() if k in attrs):
            found.append((slot, info))
    wanted = ", ".join(f"{k}={attrs[k].decode(errors='replace')}"
                       for k in ("token", "serial", "model", "manufacturer") if k in attrs)
    if not found:
        raise Refused(f"no token found matching {wanted or 'the key URI'} in {module.path}")
    if len(found) > 1:
        raise Refused(f"{len(found)} tokens match {wanted or 'the key URI'}: "
                      "name one with token= or serial= in the key's URI")
    return found[0]


def find_objects(module, session, template):
    attrs = (Attribute * len(template))()
    keep = []
    for i, (kind, value) in enumerate(template):
        if isinstance(value, int):
            buf = CK_ULONG(value)
            attrs[i] = Attribute(kind, ctypes.cast(ctypes.byref(buf), ctypes.c_void_p),
                                 ctypes.sizeof(buf))
        else:
            buf = ctypes.create_string_buffer(value, len(value))
            attrs[i] = Attribute(kind, ctypes.cast(buf, ctypes.c_void_p), len(value))
        keep.append(buf)
    module.check("C_FindObjectsInit", session, attrs, CK_ULONG(len(template)))
    handles = []
    batch = (CK_ULONG * 16)()
    got = CK_ULONG()
    while True:
        module.check("C_FindObjects", session, batch, CK_ULONG(16), ctypes.byref(got))
        if not got.value:
            break
        handles += batch[:got.value]
    module.check("C_FindObjectsFinal", session)
    return handles


def attribute(module, session, handle, kind):
    attr = Attribute(kind, None, 0)
    if module.call("C_GetAttributeValue", session, CK_ULONG(handle), ctypes.byref(attr), CK_ULONG(1)) != 0:
        return None
    buf = ctypes.create_string_buffer(attr.ulValueLen)
    attr.pValue = ctypes.cast(buf, ctypes.c_void_p)
    module.check("C_GetAttributeValue", session, CK_ULONG(handle), ctypes.byref(attr), CK_ULONG(1))
    return buf.raw[:attr.ulValueLen]


def der_integer(value):
    value = value.lstrip(b"\0") or b"\0"
    if value[0] & 0x80:
        value = b"\0" + value
    return b"\x02" + der_length(len(value)) + value


def der_length(n):
    if n < 0x80:
        return bytes([n])
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(raw)]) + raw


def sign(module, session, key, data):
    kind = int.from_bytes(attribute(module, session, key, CKA_KEY_TYPE) or b"\0",
                          sys.byteorder)
    if kind == CKK_RSA:
        mechanism, message = CKM_SHA256_RSA_PKCS, data
    elif kind == CKK_EC:
        mechanism, message = CKM_ECDSA, hashlib.sha256(data).digest()
    else:
        raise Refused("the key on the token is neither RSA nor EC: it cannot sign Windows files")
    mech = Mechanism(mechanism, None, 0)
    module.check("C_SignInit", session, ctypes.byref(mech), CK_ULONG(key))
    size = CK_ULONG()
    module.check("C_Sign", session, message, CK_ULONG(len(message)), None, ctypes.byref(size))
    out = ctypes.create_string_buffer(size.value)
    module.check("C_Sign", session, message, CK_ULONG(len(message)), out, ctypes.byref(size))
    signature = out.raw[:size.value]
    if kind == CKK_EC:  # r || s, as OpenSSL wants it: a DER sequence
        half = len(signature) // 2
        body = der_integer(signature[:half]) + der_integer(signature[half:])
        signature = b"\x30" + der_length(len(body)) + body
    return signature


def pem(der):
    lines = base64.encodebytes(der).decode().replace("\n", "")
    body = "\n".join(lines[i:i + 64] for i in range(0, len(lines), 64))
    return f"-----BEGIN CERTIFICATE-----\n{body}\n-----END CERTIFICATE-----\n"


def main(module_path, uri, pin_file, out):
    attrs = parse_uri(uri)
    with open(pin_file, "rb") as f:
        pin = f.readline().rstrip(b"\r\n")
    module = Module(module_path)
    module.check("C_Initialize", None)
    try:
        slot, info = find_token(module, attrs)
        label = text(info.label).decode(errors="replace")
        # Refused before any login: one more wrong try would lock it.
        if info.flags & CKF_USER_PIN_LOCKED:
            raise Refused(f"the token {label} reports its PIN locked: unlock it first")
        if info.flags & CKF_USER_PIN_FINAL_TRY:
            raise Refused(f"the token {label} reports its PIN on its final try: "
                          "one wrong PIN would lock it; reset the count with a right PIN first")
        session = CK_ULONG()
        module.check("C_OpenSession", CK_ULONG(slot), CK_ULONG(CKF_SERIAL_SESSION), None, None,
                     ctypes.byref(session))
        rv = module.call("C_Login", session, CK_ULONG(CKU_USER), pin, CK_ULONG(len(pin)))
        del pin
        if rv != 0:
            after = TokenInfo()
            module.call("C_GetTokenInfo", CK_ULONG(slot), ctypes.byref(after))
            state = ("its PIN now locked" if after.flags & CKF_USER_PIN_LOCKED else
                     "its PIN now on its final try" if after.flags & CKF_USER_PIN_FINAL_TRY else
                     "few PIN tries left" if after.flags & CKF_USER_PIN_COUNT_LOW else "")
            raise Refused(f"the PIN in its file does not open the token {label} "
                          f"({CKR_NAMES.get(rv, hex(rv))}{'; the token reports ' + state if state else ''});"
                          " it is not tried again")
        try:
            template = [(CKA_CLASS, CKO_PRIVATE_KEY)]
            if "object" in attrs:
                template.append((CKA_LABEL, attrs["object"]))
            if "id" in attrs:
                template.append((CKA_ID, attrs["id"]))
            keys = find_objects(module, session, template)
            if not keys:
                raise Refused(f"no private key on the token {label} matches {uri}")
            if len(keys) > 1:
                raise Refused(f"{len(keys)} private keys on the token {label} match {uri}: "
                              "name one with object= and id=")
            with open(os.path.join(out, "challenge"), "rb") as f:
                signature = sign(module, session, keys[0], f.read())
            with open(os.path.join(out, "signature"), "wb") as f:
                f.write(signature)
            key_id = attribute(module, session, keys[0], CKA_ID) or b""
            certs = sorted(((attribute(module, session, h, CKA_ID) != key_id,
                             attribute(module, session, h, CKA_VALUE))
                            for h in find_objects(module, session,
                                                  [(CKA_CLASS, CKO_CERTIFICATE)])))
            with open(os.path.join(out, "token-certs.pem"), "w") as f:
                f.writelines(pem(der) for _, der in certs if der)
        finally:
            module.call("C_Logout", session)
            module.call("C_CloseSession", session)
    finally:
        module.call("C_Finalize", None)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except Refused as e:
        print(e, file=sys.stderr)
        sys.exit(1)
