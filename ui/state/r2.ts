/** The host-name suffix that follows the account ID in R2 endpoint host names. */
export const R2_STORAGE_DOMAIN = '.r2.cloudflarestorage.com';

/** Cloudflare's page for R2 API tokens. */
export const R2_API_TOKENS_PAGE = 'https://dash.cloudflare.com/?to=/:account/r2/api-tokens';
