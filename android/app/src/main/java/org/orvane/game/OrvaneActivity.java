package org.orvane.game;

import android.app.Activity;
import android.content.Context;
import android.os.Build;
import android.os.Bundle;
import android.view.DisplayCutout;
import android.view.View;
import android.view.WindowInsets;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's activity running the native game (libmain.so), plus the small
 * services the native side reaches through JNI: the keystore-backed credential vault and the
 * screen's safe area (the insets that keep the interface clear of a notch or rounded corners).
 */
public class OrvaneActivity extends SDLActivity {
    /** Left, top, right, bottom insets in pixels, updated on the UI thread. */
    private static volatile int[] safeArea = new int[] {0, 0, 0, 0};

    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "SDL2_mixer", "main"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        View decor = getWindow().getDecorView();
        decor.setOnApplyWindowInsetsListener((view, insets) -> {
            safeArea = insetsOf(insets);
            return view.onApplyWindowInsets(insets);
        });
    }

    private static int[] insetsOf(WindowInsets insets) {
        if (Build.VERSION.SDK_INT < Build.VERSION_CODES.P || insets == null) {
            return new int[] {0, 0, 0, 0};
        }
        DisplayCutout cutout = insets.getDisplayCutout();
        if (cutout == null) {
            return new int[] {0, 0, 0, 0};
        }
        return new int[] {cutout.getSafeInsetLeft(), cutout.getSafeInsetTop(),
                          cutout.getSafeInsetRight(), cutout.getSafeInsetBottom()};
    }

    // Called from native code (platform/android). Signatures must match the C++ side.

    /** The safe-area insets in pixels: left, top, right, bottom. */
    public static int[] safeAreaInsets(Activity activity) {
        return safeArea.clone();
    }

    public static boolean vaultAvailable(Context context) {
        return CredentialVault.available(context);
    }

    public static boolean vaultStore(Context context, String name, byte[] secret) {
        return CredentialVault.store(context, name, secret);
    }

    public static byte[] vaultRead(Context context, String name) {
        return CredentialVault.read(context, name);
    }

    public static void vaultDelete(Context context, String name) {
        CredentialVault.delete(context, name);
    }
}
