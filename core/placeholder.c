/* placeholder until the core lands */
typedef int gf_placeholder_unused;
