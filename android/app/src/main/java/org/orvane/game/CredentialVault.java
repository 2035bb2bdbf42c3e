package org.orvane.game;

import android.content.Context;
import android.content.SharedPreferences;
import android.security.keystore.KeyGenParameterSpec;
import android.security.keystore.KeyProperties;
import android.util.Base64;
import android.util.Log;

import java.nio.charset.StandardCharsets;
import java.security.KeyStore;
import java.security.MessageDigest;

import javax.crypto.Cipher;
import javax.crypto.KeyGenerator;
import javax.crypto.SecretKey;
import javax.crypto.spec.GCMParameterSpec;

/**
 * Secrets (the remembered password) encrypted with AES-GCM under a key that the Android
 * Keystore makes and keeps: the key never leaves the keystore, and only the ciphertext is
 * stored, in the app's private preferences. Entries are filed under a hash of their name, so
 * the preferences do not show which account they belong to.
 */
final class CredentialVault {
    private static final String TAG = "OrvaneVault";
    private static final String KEYSTORE = "AndroidKeyStore";
    private static final String KEY_ALIAS = "orvane-credentials";
    private static final String PREFERENCES = "orvane-credentials";
    private static final String CIPHER = "AES/GCM/NoPadding";
    private static final int TAG_BITS = 128;
    private static final int IV_BYTES = 12;

    private CredentialVault() {}

    static synchronized boolean available(Context context) {
        try {
            return key() != null;
        } catch (Exception e) {
            Log.w(TAG, "keystore unavailable: " + e.getClass().getSimpleName());
            return false;
        }
    }

    static synchronized boolean store(Context context, String name, byte[] secret) {
        try {
            Cipher cipher = Cipher.getInstance(CIPHER);
            cipher.init(Cipher.ENCRYPT_MODE, key());
            byte[] iv = cipher.getIV();
            byte[] sealed = cipher.doFinal(secret);
            byte[] record = new byte[iv.length + sealed.length];
            System.arraycopy(iv, 0, record, 0, iv.length);
            System.arraycopy(sealed, 0, record, iv.length, sealed.length);
            return preferences(context).edit()
                    .putString(entry(name), Base64.encodeToString(record, Base64.NO_WRAP))
                    .commit();
        } catch (Exception e) {
            Log.w(TAG, "store failed: " + e.getClass().getSimpleName());
            return false;
        }
    }

    /** The secret, or null when there is none or it cannot be opened any more. */
    static synchronized byte[] read(Context context, String name) {
        String text = preferences(context).getString(entry(name), null);
        if (text == null) {
            return null;
        }
        try {
            byte[] record = Base64.decode(text, Base64.NO_WRAP);
            if (record.length <= IV_BYTES) {
                return null;
            }
            Cipher cipher = Cipher.getInstance(CIPHER);
            cipher.init(Cipher.DECRYPT_MODE, key(),
                        new GCMParameterSpec(TAG_BITS, record, 0, IV_BYTES));
            return cipher.doFinal(record, IV_BYTES, record.length - IV_BYTES);
        } catch (Exception e) {
            // A damaged entry, or a key the keystore lost: forget the entry.
            Log.w(TAG, "read failed: " + e.getClass().getSimpleName());
            delete(context, name);
            return null;
        }
    }

    static synchronized void delete(Context context, String name) {
        preferences(context).edit().remove(entry(name)).commit();
    }

    private static SharedPreferences preferences(Context context) {
        return context.getSharedPreferences(PREFERENCES, Context.MODE_PRIVATE);
    }

    private static String entry(String name) {
        try {
            byte[] digest = MessageDigest.getInstance("SHA-256")
                    .digest(name.getBytes(StandardCharsets.UTF_8));
            return Base64.encodeToString(digest, Base64.NO_WRAP | Base64.URL_SAFE);
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }

    private static SecretKey key() throws Exception {
        KeyStore keyStore = KeyStore.getInstance(KEYSTORE);
        keyStore.load(null);
        if (keyStore.containsAlias(KEY_ALIAS)) {
            return ((KeyStore.SecretKeyEntry) keyStore.getEntry(KEY_ALIAS, null)).getSecretKey();
        }
        KeyGenerator generator =
                KeyGenerator.getInstance(KeyProperties.KEY_ALGORITHM_AES, KEYSTORE);
        generator.init(new KeyGenParameterSpec.Builder(
                KEY_ALIAS, KeyProperties.PURPOSE_ENCRYPT | KeyProperties.PURPOSE_DECRYPT)
                .setBlockModes(KeyProperties.BLOCK_MODE_GCM)
                .setEncryptionPaddings(KeyProperties.ENCRYPTION_PADDING_NONE)
                .setKeySize(256)
                .build());
        return generator.generateKey();
    }
}
