/* A PKCS#11 module that is another one (VELLOMIR_CHECK_REAL_MODULE) whose
 * tokens also report the flags in VELLOMIR_CHECK_TOKEN_FLAGS: a PIN on its
 * final try, or locked, which SoftHSM never reports.
 *
 *   gcc -shared -fPIC -o pkcs11_flags.so pkcs11_flags.c -ldl
 */
#include <dlfcn.h>
#include <stdlib.h>

typedef unsigned long ck_ulong;

struct function_list {
  /* cppcheck-suppress unusedStructMember ; copied whole, as the module's own list */
  unsigned char version[2];
  void *functions[68];
};

enum { get_function_list = 3, get_token_info = 6 };
/* The token information's flags follow its four text fields. */
enum { flags_offset = 32 + 32 + 16 + 16 };

typedef ck_ulong (*get_list_fn)(struct function_list **);
typedef ck_ulong (*token_info_fn)(ck_ulong, void *);

static struct function_list wrapped;
static token_info_fn real_token_info;

static ck_ulong token_info(ck_ulong slot, void *info) {
  ck_ulong rv = real_token_info(slot, info);
  const char *flags = getenv("VELLOMIR_CHECK_TOKEN_FLAGS");
  if (rv == 0 && flags) *(ck_ulong *)((char *)info + flags_offset) |= strtoul(flags, NULL, 0);
  return rv;
}

ck_ulong C_GetFunctionList(struct function_list **out) {
  const char *path = getenv("VELLOMIR_CHECK_REAL_MODULE");
  void *real = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
  get_list_fn get = real ? (get_list_fn)dlsym(real, "C_GetFunctionList") : NULL;
  struct function_list *list;
  if (!get || get(&list) != 0) return 5; /* CKR_GENERAL_ERROR */
  wrapped = *list;
  real_token_info = (token_info_fn)list->functions[get_token_info];
  wrapped.functions[get_token_info] = (void *)token_info;
  wrapped.functions[get_function_list] = (void *)C_GetFunctionList;
  *out = &wrapped;
  return 0;
}
