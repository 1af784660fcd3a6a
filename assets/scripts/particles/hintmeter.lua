-- The hint meter's breath: motes of gold, now and then one of violet,
-- that rise from the neck of the vial on the HUD (screen (70, 664)) and
-- fade as they climb.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(Vec2(70, 664) + f2dRadius(5))
pVelocity:Init(fRange(Vec2(-6, -26), Vec2(6, -14)))
pScale:Init(fRange(0.25, 0.55))
pColor:Init(fRandom(Color(1, 0.94, 0.66, 1), 3, Color(0.82, 0.62, 1, 1), 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(f2dRotation(pAge[1] / 350) * 8))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 300, 0.7, 1600, 0)))
Anim(fExpire(fLess(1600, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(5, seconds * 1000))
end
